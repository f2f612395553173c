// A ceiling on the image library's allocations while it decodes on this thread. For the
// formats whose size no header peek reads, it stops a picture over the size limit at its
// first large allocation (the surface for its pixels), before any memory is taken for them.
#pragma once
#include <cstddef>

// From now until endImageLibraryLimit, on this thread, every allocation that the image
// library asks for above `bytes` fails as if memory had run out. Other threads are unaffected.
void beginImageLibraryLimit(size_t bytes);
// Lifts the ceiling; true when an allocation was refused in the meantime.
bool endImageLibraryLimit();
