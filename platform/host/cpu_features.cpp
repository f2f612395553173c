// The CPU's vector features through the compiler's own CPU model (cpuid read once), and the
// cap from HOSTED_SIMD.
#include "platform/host/cpu_features.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct Cpu {
    SimdLevel best;
    bool avx;
};

Cpu askCpu() {
#if defined(__x86_64__)
    // This can run among the constructors, before the CPU's model is read for the program.
    __builtin_cpu_init();
    const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
    const bool avx512 = avx2 && __builtin_cpu_supports("avx512f") &&
                        __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512dq") &&
                        __builtin_cpu_supports("avx512vl");
    return {avx512 ? SimdLevel::avx512
            : avx2 ? SimdLevel::avx2
                   : SimdLevel::sse2,
            __builtin_cpu_supports("avx") != 0};
#elif defined(__aarch64__)
    return {SimdLevel::neon, false};
#else
    return {SimdLevel::portable, false};
#endif
}

const Cpu& cpu() {
    static const Cpu asked = askCpu();
    return asked;
}

#if defined(__aarch64__)
const char* const kLevelNames = "portable or neon";
#else
const char* const kLevelNames = "portable, sse2, avx2 or avx512";
#endif

SimdLevel lower(SimdLevel a, SimdLevel b) { return a < b ? a : b; }

SimdLevel levelFromEnvironment() {
    const SimdLevel best = cpu().best;
    const char* cap = getenv("HOSTED_SIMD");
    if (!cap || !*cap) return best;
    SimdLevel level;
    if (!parseSimdLevel(cap, &level)) {
        fprintf(stderr, "HOSTED_SIMD is \"%s\"; it takes %s (ignored)\n", cap, kLevelNames);
        return best;
    }
    return lower(level, best);
}

// Read by the drawing threads for every batch: relaxed, as a test or benchmark sets it before
// it draws. -1 until the first call.
std::atomic<int> current{-1};

}  // namespace

SimdLevel cpuSimdLevel() { return cpu().best; }

SimdLevel simdLevel() {
    int level = current.load(std::memory_order_relaxed);
    if (level < 0) {
        int unset = -1;
        current.compare_exchange_strong(unset, static_cast<int>(levelFromEnvironment()),
                                        std::memory_order_relaxed);
        level = current.load(std::memory_order_relaxed);
    }
    return static_cast<SimdLevel>(level);
}

SimdLevel limitSimdLevel(SimdLevel cap) {
    current.store(static_cast<int>(lower(cap, cpu().best)), std::memory_order_relaxed);
    return simdLevel();
}

bool simdAvx() { return cpu().avx && simdLevel() > SimdLevel::sse2; }

const char* simdLevelName(SimdLevel level) {
    switch (level) {
    case SimdLevel::portable: return "portable";
    case SimdLevel::sse2: return "sse2";
    case SimdLevel::neon: return "neon";
    case SimdLevel::avx2: return "avx2";
    case SimdLevel::avx512: return "avx512";
    }
    return "?";
}

bool parseSimdLevel(const char* name, SimdLevel* level) {
    for (int k = 0; k < kSimdLevels; ++k) {
        if (!strcmp(name, simdLevelName(static_cast<SimdLevel>(k)))) {
            *level = static_cast<SimdLevel>(k);
            return true;
        }
    }
    return false;
}
