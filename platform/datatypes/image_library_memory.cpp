// The image library allocates through SDL's allocator hooks, which are set here to the
// original functions behind a per-thread ceiling.
#include "platform/datatypes/image_library_memory.h"

#include <SDL.h>

namespace {

SDL_malloc_func realMalloc;
SDL_calloc_func realCalloc;
SDL_realloc_func realRealloc;
SDL_free_func realFree;

thread_local size_t ceiling = 0;  // 0: none
thread_local bool refused = false;

bool over(size_t bytes) {
    if (ceiling == 0 || bytes <= ceiling) return false;
    refused = true;
    return true;
}

void* limitedMalloc(size_t size) { return over(size) ? nullptr : realMalloc(size); }
void* limitedCalloc(size_t count, size_t size) {
    if (ceiling && size && count > ceiling / size) {
        refused = true;
        return nullptr;
    }
    return realCalloc(count, size);
}
void* limitedRealloc(void* block, size_t size) {
    return over(size) ? nullptr : realRealloc(block, size);
}
void limitedFree(void* block) { realFree(block); }

// SDL's hooks may be swapped only while nothing allocates through them, so this runs while
// the program is loaded, before any thread exists. The wrappers end in the same allocator,
// so blocks allocated before and freed after (or the other way round) stay matched.
const bool installed = [] {
    SDL_GetMemoryFunctions(&realMalloc, &realCalloc, &realRealloc, &realFree);
    return SDL_SetMemoryFunctions(limitedMalloc, limitedCalloc, limitedRealloc, limitedFree) == 0;
}();

}  // namespace

void beginImageLibraryLimit(size_t bytes) {
    ceiling = installed ? bytes : 0;
    refused = false;
}

bool endImageLibraryLimit() {
    ceiling = 0;
    return refused;
}
