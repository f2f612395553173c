// The plain triangles' span kernels on their own, for each kernel the CPU runs: tall slivers
// in perspective with the depth test (88 rows of a 29-column box, a few pixels a row, as the
// landscape's far slopes give at 640 x 480), and a flat-shaded triangle of wider rows (as at
// 1920 x 1080). Every round draws nearer than the last, so that every pixel passes the depth
// test. Counters: pixels per second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "platform/host/cpu_features.h"
#include "platform/tinygl/soft/kernels/kernel_table.h"

using namespace tinygl::soft;

namespace {

constexpr int kRowWidth = 64;

struct Triangle {
    std::vector<RowSpan> spans;
    PlainRows q{};
    std::vector<uint32_t> pixels;
    std::vector<float> depth;
    uint64_t pixelsCovered = 0;
};

// Spans drifting `drift` columns a row, `least` to `widest` pixels, a few rows empty.
Triangle triangle(int rows, int boxWidth, float drift, int least, int widest, bool perspective,
                  bool flat) {
    Triangle t;
    std::mt19937 random(5);
    float x = 2.0f;
    t.spans.resize(static_cast<size_t>(rows));
    for (RowSpan& s : t.spans) {
        x += drift;
        if (x < 0.0f || x > static_cast<float>(boxWidth - least)) drift = -drift;
        s.first = static_cast<int>(x);
        s.last = s.first + least - 1 +
                 static_cast<int>(random() % static_cast<unsigned>(widest - least + 1));
        if (random() % 5 == 0) s.last = s.first - 1;
        if (s.last >= boxWidth) s.last = boxWidth - 1;
        if (s.first <= s.last) t.pixelsCovered += static_cast<uint64_t>(s.last - s.first + 1);
    }
    PlainRows& q = t.q;
    for (int k = 0; k < 4; ++k) {
        q.base[k] = 40.0f + 50.0f * static_cast<float>(k);
        q.dx[k] = flat ? 0.0f : 0.7f;
        q.dy[k] = flat ? 0.0f : -0.3f;
    }
    q.base[4] = 0.9f;
    q.dx[4] = 0.0001f;
    q.dy[4] = 0.00002f;
    q.base[5] = perspective ? 1.2f : 0.0f;
    q.dx[5] = perspective ? 0.001f : 0.0f;
    q.dy[5] = perspective ? 0.0004f : 0.0f;
    q.perspective = perspective;
    q.spans = t.spans.data();
    q.rows = rows;
    q.boxWidth = boxWidth;
    q.planeRow = 3;
    q.rowFirst = -8;
    q.rowLast = kRowWidth - 9;
    q.stride = kRowWidth;
    q.depthStride = kRowWidth;
    t.pixels.assign(static_cast<size_t>(kRowWidth) * rows, 0xFF102030u);
    t.depth.assign(static_cast<size_t>(kRowWidth) * rows, 1.0f);
    q.pixels = t.pixels.data() + 8;
    q.depth = t.depth.data() + 8;
    return t;
}

template <class Fill>
void draw(benchmark::State& state, Triangle t, const Fill& fill) {
    float nearer = 0.9f;
    for (auto _ : state) {
        // Nearer each round, by more than the rounding of any pixel's depth; back far
        // before it would leave the depth range.
        nearer = nearer < 0.1f ? 0.9f : nearer - 1e-4f;
        t.q.base[4] = nearer;
        if (nearer == 0.9f) t.depth.assign(t.depth.size(), 1.0f);
        benchmark::DoNotOptimize(fill(t.q));
        benchmark::ClobberMemory();
    }
    state.counters["pixels"] = benchmark::Counter(
        static_cast<double>(state.iterations() * t.pixelsCovered), benchmark::Counter::kIsRate);
}

Triangle sliver() { return triangle(88, 29, 0.33f, 1, 6, true, false); }
Triangle wideRows() { return triangle(60, 48, 0.2f, 10, 30, false, true); }

// The rows through one level's table; skipped where the CPU lacks the level.
void at(benchmark::State& state, Triangle t, SimdLevel level) {
    if (cpuSimdLevel() < level)
        return state.SkipWithError((std::string("no ") + simdLevelName(level)).c_str());
    const Kernels& k = kernelsAt(level);
    draw(state, std::move(t), [&k](const PlainRows& q) { return fillPlainRows(k, q); });
}

void SliverFour(benchmark::State& state) { at(state, sliver(), SimdLevel::sse2); }
void SliverWide(benchmark::State& state) { at(state, sliver(), SimdLevel::avx2); }
void WideRowsFour(benchmark::State& state) { at(state, wideRows(), SimdLevel::sse2); }
void WideRowsWide(benchmark::State& state) { at(state, wideRows(), SimdLevel::avx2); }
void WideRowsSixteen(benchmark::State& state) { at(state, wideRows(), SimdLevel::avx512); }

}  // namespace

BENCHMARK(SliverFour);
BENCHMARK(SliverWide);
BENCHMARK(WideRowsFour);
BENCHMARK(WideRowsWide);
BENCHMARK(WideRowsSixteen);
BENCHMARK_MAIN();
