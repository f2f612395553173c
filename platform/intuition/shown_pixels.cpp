/*
 * Keeps bitmaps' pixels in System V shared memory so that the X server can read them without a
 * copy through the connection. Each allocation adds a record keyed by the bitmap's address; the
 * first request for its image attaches the segment to the server, and later draws reuse it.
 * Freeing drops the record, the image and the segment together. One lock guards the list and the
 * records in it.
 */
#include "platform/intuition/shown_pixels.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/graphics/graphics.h"
#include "platform/host/sysv_segment.h"
#include "platform/intuition/x11_image.h"

namespace {

struct ShownPixels {
    const BitMap* bitmap;
    SysvSegment segment;
    int width = 0, height = 0;  // of the attached image
    SharedImage* image = nullptr;  // attached on first use
    bool refused = false;          // the server could not take it: not tried again
};

std::mutex recordsLock;
std::vector<std::unique_ptr<ShownPixels>> records;

ShownPixels* find(const BitMap* bitmap) {
    for (auto& r : records)
        if (r->bitmap == bitmap) return r.get();
    return nullptr;
}

}  // namespace

UBYTE* allocShownPixels(const BitMap* bitmap, size_t bytes) {
    auto record = std::make_unique<ShownPixels>();
    record->bitmap = bitmap;
    // Nothing is registered on failure, so a later free of this bitmap returns false.
    if (!createSysvSegment(bytes, &record->segment)) return nullptr;
    auto* pixels = static_cast<UBYTE*>(record->segment.address);
    std::lock_guard<std::mutex> g(recordsLock);
    records.push_back(std::move(record));
    return pixels;
}

bool freeShownPixels(const BitMap* bitmap) {
    std::unique_ptr<ShownPixels> record;
    {
        std::lock_guard<std::mutex> g(recordsLock);
        auto it = std::find_if(records.begin(), records.end(), [bitmap](const auto& r) { return r->bitmap == bitmap; });
        if (it == records.end()) return false;
        // Once moved out of the list the record can't be found by other threads, so the teardown
        // below runs without the lock.
        record = std::move(*it);
        records.erase(it);
    }
    // The image goes before the segment that holds its pixels.
    detachSharedImage(record->image);
    releaseSysvSegment(&record->segment);
    return true;
}

SharedImage* sharedImageFor(const BitMap* bitmap, const X11Target* target) {
    std::lock_guard<std::mutex> g(recordsLock);
    ShownPixels* r = find(bitmap);
    // The image needs the bitmap's pixels still in this segment and rows without padding at four
    // bytes a pixel: a width of 640 must have 2560 bytes per row.
    if (!r || r->segment.address != bitmap->Planes[0] || bitmap->BytesPerRow != bitmap->Width * 4) return nullptr;
    // The record keeps its first image; a target it does not fit gets null, not a second
    // attachment.
    if (r->image) return sharedImageFits(r->image, target) ? r->image : nullptr;
    if (r->refused) return nullptr;
    r->width = static_cast<int>(bitmap->Width);
    r->height = bitmap->Rows;
    r->image = attachSharedImage(target, r->segment, r->width, r->height);
    if (!r->image) r->refused = true;
    return r->image;
}

bool showKnownSharedImage(const BitMap* bitmap, const X11Target* target, int sx, int sy, int dx, int dy, int width,
                          int height) {
    // Held while the server reads: the bitmap's image is not let go of meanwhile.
    std::lock_guard<std::mutex> g(recordsLock);
    ShownPixels* r = find(bitmap);
    // Only an image already attached is used, and the rectangle must end inside it: at width 640,
    // sx 600 with width 50 reaches 650 and is refused.
    if (!r || !r->image || !sharedImageFits(r->image, target) || sx + width > r->width || sy + height > r->height)
        return false;
    return putSharedImage(target, r->image, sx, sy, dx, dy, width, height);
}
