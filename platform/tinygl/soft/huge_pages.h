// Memory for the depth buffer in huge pages where the system grants them: a frame touches its
// rows in every place, and with pages of 4 KiB a row takes a page of its own every two rows,
// so that finding the pages would cost more than the depth tests. Small blocks come from the
// heap as ever.
#pragma once
#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

namespace tinygl::soft {

template <class T>
struct HugePageAllocator {
    using value_type = T;
    static constexpr size_t kHuge = size_t{2} << 20, kWorth = size_t{1} << 20;

    HugePageAllocator() = default;
    template <class U>
    HugePageAllocator(const HugePageAllocator<U>&) {}

    static size_t mapped(size_t bytes) { return (bytes + kHuge - 1) / kHuge * kHuge; }

    T* allocate(size_t n) {
        const size_t bytes = n * sizeof(T);
        if (bytes < kWorth) return std::allocator<T>().allocate(n);
        // A range aligned to a huge page: map one more, and give back what lies outside.
        const size_t size = mapped(bytes);
        void* p = mmap(nullptr, size + kHuge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                       -1, 0);
        if (p == MAP_FAILED) throw std::bad_alloc();
        const uintptr_t start = reinterpret_cast<uintptr_t>(p),
                        aligned = (start + kHuge - 1) & ~(kHuge - 1);
        if (aligned > start) munmap(p, aligned - start);
        if (start + kHuge > aligned)
            munmap(reinterpret_cast<void*>(aligned + size), start + kHuge - aligned);
        madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);  // a hint: without it,
                                                                         // small pages
        return reinterpret_cast<T*>(aligned);
    }

    void deallocate(T* p, size_t n) {
        const size_t bytes = n * sizeof(T);
        if (bytes < kWorth) return std::allocator<T>().deallocate(p, n);
        munmap(p, mapped(bytes));
    }

    template <class U>
    bool operator==(const HugePageAllocator<U>&) const {
        return true;
    }
};

}  // namespace tinygl::soft
