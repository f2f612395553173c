#include "platform/host_display/shown_pixels.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/host/sysv_segment.h"

namespace {

struct ShownPixels {
    const void* owner;
    SysvSegment segment;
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
        record = std::move(*it);
        records.erase(it);
    }
    releaseSysvSegment(&record->segment);
    return true;
}

bool areShownPixels(const PixelRows& pixels) {
    std::lock_guard<std::mutex> g(recordsLock);
    ShownPixels* r = find(pixels.owner);
    return r && r->segment.address == pixels.pixels &&
           pixels.bytesPerRow == static_cast<ULONG>(pixels.width) * 4;
}
