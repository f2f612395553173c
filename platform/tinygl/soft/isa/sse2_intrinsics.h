// The SSE2 intrinsics that the vertex stage, the edge walker and the fragments are written
// with: the compiler's own on x86-64; on other CPUs SIMDe's, which give x86's results bit for
// bit (conversions out of range, NaNs in min and max) in that CPU's own instructions.
#pragma once
#if defined(__x86_64__)
#include <emmintrin.h>
#else
#define SIMDE_ENABLE_NATIVE_ALIASES
#include <simde/x86/sse2.h>

#include <cmath>
#include <cstdint>

// All but one: SIMDe's cvtss_si64 rounds halves away from zero, where x86 rounds them to even
// (the default rounding mode), so corners snapped to a half of a sub-pixel landed elsewhere.
// As x86: to even, and INT64_MIN for a NaN or a float outside int64_t.
inline int64_t cvtssSi64AsX86(simde__m128 a) {
    const float v = simde_mm_cvtss_f32(a);
    if (!(v >= -0x1p63f && v < 0x1p63f)) return INT64_MIN;
    return static_cast<int64_t>(std::nearbyint(v));
}
#undef _mm_cvtss_si64
#define _mm_cvtss_si64(a) cvtssSi64AsX86(a)
#endif
