// What the CPU offers the rasteriser's vector kernels and the blits, asked in one place, and
// how far the user lets them go.
#pragma once

// The kernel levels of each CPU family, each including those below it. Every CPU runs the
// portable one (plain C++, a lane at a time); x86-64 then SSE2 (every x86-64 CPU), AVX2 (with
// POPCNT), AVX-512 (F, BW, DQ and VL); AArch64 NEON (every AArch64 CPU). This family's levels
// come first, in order, and the other family's after them, above any level this CPU runs, so
// that a cap or a test of another family's level gives this CPU's best or is skipped.
#if defined(__aarch64__)
enum class SimdLevel { portable = 0, neon = 1, sse2 = 2, avx2 = 3, avx512 = 4 };
constexpr int kSimdLevels = 2;  // this family's: portable and neon
#else
enum class SimdLevel { portable = 0, sse2 = 1, avx2 = 2, avx512 = 3, neon = 4 };
constexpr int kSimdLevels = 4;  // this family's: portable to avx512
#endif

// The best level this CPU runs, whatever the cap says.
SimdLevel cpuSimdLevel();

// The level in use: the CPU's best, held down by the environment variable HOSTED_SIMD
// (one of this family's level names; read once, at the first call) and by limitSimdLevel. A cap
// above what the CPU runs gives the CPU's best; a value that names no level is reported once on
// standard error and ignored. Cheap enough for every batch of triangles.
SimdLevel simdLevel();

// Holds the level to at most `cap` from now on, for a test or a benchmark that runs each
// level in turn (the environment's cap no longer applies); returns the level in use.
SimdLevel limitSimdLevel(SimdLevel cap);

// Whether AVX (without AVX2) may be used: by the CPU, and above the SSE2 level.
bool simdAvx();

// "portable", "sse2", "avx2", "avx512", "neon"; and back for this family's levels, false for
// anything else.
const char* simdLevelName(SimdLevel level);
bool parseSimdLevel(const char* name, SimdLevel* level);
