// Basic types of the platform, and the 32-bit address field that structures crossing a
// process boundary use. Public memory lives below 4 GiB at the same address in every
// process, so a 32-bit field holds a real pointer to it.
#pragma once
#include <cstdint>

typedef int8_t BYTE;
typedef uint8_t UBYTE;
typedef int16_t WORD;
typedef uint16_t UWORD;
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef int16_t BOOL;
typedef void* APTR;
typedef char* STRPTR;
typedef const char* CONST_STRPTR;
typedef intptr_t BPTR;  // dos handles; private to one process

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

// A pointer stored in 32 bits. Only public-arena (or null) addresses may be stored; storing
// anything else is a programming error and aborts loudly.
template <class T>
struct __attribute__((packed, aligned(2))) Addr32 {
    uint32_t raw;

    T* get() const { return reinterpret_cast<T*>(static_cast<uintptr_t>(raw)); }
    operator T*() const { return get(); }
    T* operator->() const { return get(); }
    Addr32& operator=(T* p) {
        raw = addr32Of(p);
        return *this;
    }
    static uint32_t addr32Of(const void* p);
};

[[noreturn]] void hostedAddressTooWide(const void* p);

template <class T>
uint32_t Addr32<T>::addr32Of(const void* p) {
    uintptr_t v = reinterpret_cast<uintptr_t>(p);
    if (v > 0xFFFFFFFFu) hostedAddressTooWide(p);
    return static_cast<uint32_t>(v);
}

// The 32-bit number of a public address (for message fields written by hand).
inline uint32_t addressOf(const void* p) { return Addr32<void>::addr32Of(p); }
template <class T>
inline T* pointerAt(uint32_t a) {
    return reinterpret_cast<T*>(static_cast<uintptr_t>(a));
}
