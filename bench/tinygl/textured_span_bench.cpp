// The picture layer's textured spans on their own: rows of a blended, repeating texture with
// linear filtering, as short as the picture's at 640 x 480 and as long as a wide one's, for
// each kernel the CPU runs. Counters: pixels per second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "platform/host/cpu_features.h"
#include "platform/tinygl/soft/kernels/textured_rows.h"

using namespace tinygl::soft;

namespace {

struct Layer {
    Texture texture;
    TexturedSpan span;
    std::vector<uint32_t> pixels;
};

// A 256 x 256 picture drawn a little larger than its texels, turned slightly, about half
// transparent.
Layer layer(int rowWidth, bool blend) {
    Layer l;
    l.texture.width = l.texture.height = 256;
    l.texture.alpha = true;
    l.texture.texels.resize(256 * 256);
    std::mt19937 random(3);
    for (uint32_t& t : l.texture.texels) t = static_cast<uint32_t>(random());
    l.span = texturedSpanOf(l.texture, blend, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    TexturedSpan& q = l.span;
    for (int k = 0; k < 4; ++k) q.colourBase[k] = 230.0f;
    q.colourBase[3] = 128.0f;
    q.coordBase[0] = -0.2f;
    q.coordDx[0] = 1.0f / 300.0f;
    q.coordDy[0] = 1.0f / 3000.0f;
    q.coordBase[1] = 0.1f;
    q.coordDx[1] = -1.0f / 3000.0f;
    q.coordDy[1] = 1.0f / 300.0f;
    q.coordBase[2] = q.coordBase[3] = 1.0f;
    l.pixels.assign(static_cast<size_t>(rowWidth) * 64, 0xFF336699u);
    return l;
}

// 64 rows of `width` pixels a round, each starting a pixel further right than the last, so
// that the ragged ends vary as a triangle's do.
template <class Fill>
void rows(benchmark::State& state, const Fill& fill) {
    const int width = static_cast<int>(state.range(0));
    Layer l = layer(width + 8, state.range(1) != 0);
    for (auto _ : state) {
        for (int j = 0; j < 64; ++j)
            fill(l.span, j, j % 8, j % 8 + width - 1, l.pixels.data() + j * (width + 8));
        benchmark::DoNotOptimize(l.pixels.data());
        benchmark::ClobberMemory();
    }
    state.counters["pixels"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * 64 * width, benchmark::Counter::kIsRate);
}

// This CPU family's four lanes: SSE2 or NEON.
void FourPixelsAtATime(benchmark::State& state) {
    rows(state, (cpuSimdLevel() == SimdLevel::neon ? kNeonKernels : kSse2Kernels).texturedSpan);
}

void EightPixelsAtATime(benchmark::State& state) {
    if (cpuSimdLevel() < SimdLevel::avx2) {
        state.SkipWithError("this CPU has no AVX2");
        return;
    }
    rows(state, kAvx2Kernels.texturedSpan);
}

// Spans of 32 pixels (the picture layer's at 640 x 480) and 300, blended and not.
BENCHMARK(FourPixelsAtATime)->ArgsProduct({{32, 300}, {1, 0}});
BENCHMARK(EightPixelsAtATime)->ArgsProduct({{32, 300}, {1, 0}});

}  // namespace

BENCHMARK_MAIN();
