// What the CPU offers the rasteriser's vector kernels and the blits, asked in one place, and
// how far the user lets them go.
#pragma once

// The kernel levels, each including those below it: SSE2 (every x86-64 CPU), AVX2 (with
// POPCNT), AVX-512 (F, BW, DQ and VL). On other CPUs only the first, for their own kernels.
enum class SimdLevel { sse2 = 0, avx2 = 1, avx512 = 2 };
constexpr int kSimdLevels = 3;

// The best level this CPU runs, whatever the cap says.
SimdLevel cpuSimdLevel();

// The level in use: the CPU's best, held down by the environment variable HOSTED_SIMD
// (sse2, avx2 or avx512; read once, at the first call) and by limitSimdLevel. A cap above
// what the CPU runs gives the CPU's best; a value that names no level is reported once on
// standard error and ignored. Cheap enough for every batch of triangles.
SimdLevel simdLevel();

// Holds the level to at most `cap` from now on, for a test or a benchmark that runs each
// level in turn (the environment's cap no longer applies); returns the level in use.
SimdLevel limitSimdLevel(SimdLevel cap);

// Whether AVX (without AVX2) may be used: by the CPU, and above the SSE2 level.
bool simdAvx();

// "sse2", "avx2", "avx512"; and back, false for anything else.
const char* simdLevelName(SimdLevel level);
bool parseSimdLevel(const char* name, SimdLevel* level);
