/*
 * Keeps a table of pixel segments, one record per allocation, looked up by owner address under a
 * single lock. A record starts with memory alone; the first successful request for its image
 * attaches the segment to an X server, and later shows and waits reuse that attachment. Freeing
 * takes the record out of the table first, then gives up the image and the memory.
 */
#include "platform/host_display/shown_pixels.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/host/sysv_segment.h"
#include "platform/host_display/x11_image.h"

namespace {

struct ShownPixels {
    const void* owner;
    SysvSegment segment;
    int width = 0, height = 0;     // of the attached image
    SharedImage* image = nullptr;  // attached on first use
    bool refused = false;          // the server could not take it: not tried again
};

std::mutex recordsLock;
std::vector<std::unique_ptr<ShownPixels>> records;

ShownPixels* find(const void* owner) {
    for (auto& r : records)
        if (r->owner == owner) return r.get();
    return nullptr;
}

}  // namespace

UBYTE* allocShownPixels(const void* owner, size_t bytes) {
    auto record = std::make_unique<ShownPixels>();
    record->owner = owner;
    if (!createSysvSegment(bytes, &record->segment)) return nullptr;
    // Read before the record is moved into the table, after which `record` is null.
    auto* pixels = static_cast<UBYTE*>(record->segment.address);
    std::lock_guard<std::mutex> g(recordsLock);
    records.push_back(std::move(record));
    return pixels;
}

bool freeShownPixels(const void* owner) {
    std::unique_ptr<ShownPixels> record;
    {
        std::lock_guard<std::mutex> g(recordsLock);
        auto it = std::find_if(records.begin(), records.end(),
                               [owner](const auto& r) { return r->owner == owner; });
        if (it == records.end()) return false;
        // Once out of the table the record can't be found by other threads, so the detach and
        // release below run without the lock.
        record = std::move(*it);
        records.erase(it);
    }
    detachSharedImage(record->image);
    releaseSysvSegment(&record->segment);
    return true;
}

SharedImage* sharedImageFor(const PixelRows& pixels, const X11Target* target) {
    std::lock_guard<std::mutex> g(recordsLock);
    ShownPixels* r = find(pixels.owner);
    // Rows must be packed: a width of 640 needs exactly 2560 bytes per row.
    if (!r || r->segment.address != pixels.pixels ||
        pixels.bytesPerRow != static_cast<ULONG>(pixels.width) * 4)
        return nullptr;
    if (r->image) return sharedImageFits(r->image, target) ? r->image : nullptr;
    if (r->refused) return nullptr;
    // The size of this first attachment stays with the record and bounds later rectangles.
    r->width = pixels.width;
    r->height = pixels.rows;
    r->image = attachSharedImage(target, r->segment, r->width, r->height);
    if (!r->image) r->refused = true;
    return r->image;
}

bool showKnownSharedImage(const void* owner, const X11Target* target, int sx, int sy, int dx,
                          int dy, int width, int height) {
    // Held while the server reads: the owner's image is not let go of meanwhile.
    std::lock_guard<std::mutex> g(recordsLock);
    ShownPixels* r = find(owner);
    // With an image 640 wide, sx 600 and width 40 pass, while width 41 is turned down.
    if (!r || !r->image || !sharedImageFits(r->image, target) || sx + width > r->width ||
        sy + height > r->height)
        return false;
    return putSharedImage(target, r->image, sx, sy, dx, dy, width, height);
}

void awaitShownPixels(const void* owner) {
    std::lock_guard<std::mutex> g(recordsLock);
    ShownPixels* r = find(owner);
    if (r && r->image) awaitSharedImage(r->image);
}
