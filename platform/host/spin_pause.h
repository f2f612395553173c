// The CPU's hint inside a spin loop that another core is awaited: it yields the core's shared
// resources and spares power while the loop reads a word that has not changed yet.
#pragma once

inline void spinPause() {
#if defined(__x86_64__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}
