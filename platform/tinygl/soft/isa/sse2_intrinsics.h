// The SSE2 intrinsics that the vertex stage, the edge walker and the fragments are written
// with: the compiler's own on x86-64; on other CPUs SIMDe's, which give x86's results bit for
// bit (conversions out of range, NaNs in min and max) in that CPU's own instructions.
#pragma once
#if defined(__x86_64__)
#include <emmintrin.h>
#else
#define SIMDE_ENABLE_NATIVE_ALIASES
#include <simde/x86/sse2.h>
#endif
