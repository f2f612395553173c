// decodePicture, the part of a load that depends on the picture: run for our picture and
// for 640 x 480 pictures of both paths.
#include <benchmark/benchmark.h>

#include <functional>

#include "display/texture.h"
#include "platform/exec/exec.h"
#include "tests/texture/fixture_pictures.h"

namespace {

// Each pass includes the FreeVec as well as the decode, since both sit in the timed loop. The
// result comes back through the global textureImage, so a pass must release its pixels before the
// next one replaces them.
void decodeRepeatedly(benchmark::State& state, const std::string& path) {
    for (auto _ : state) {
        if (decodePicture(path.c_str()) != 0) {
            state.SkipWithError("decode failed");
            return;
        }
        benchmark::DoNotOptimize(textureImage.pixels);
        FreeVec(textureImage.pixels);
        // Leaves no dangling pointer in the global once the last pass, or a failed one, ends the
        // loop.
        textureImage.pixels = nullptr;
    }
}

// The picture is written before the timed loop starts, so making it costs the figure nothing. A
// failed decode returns here normally, and the directory is still removed.
void withFixture(benchmark::State& state, const std::function<void(const std::string&)>& write) {
    const std::string dir = makeScratchDirectory("bench");
    const std::string path = dir + "/picture";
    write(path);
    decodeRepeatedly(state, path);
    removeTree(dir);
}

void OurPicture(benchmark::State& state) {
    decodeRepeatedly(state, GLOWFIELD_SOURCE_DIR "/data/TEXAL.png");
}
void Palette640x480(benchmark::State& state) {
    withFixture(state, [](auto& f) { writePalettePng(f, 8, 640, 480, 256, false); });
}
void Rgb640x480(benchmark::State& state) {
    withFixture(state, [](auto& f) { writeTrueColourPng(f, 640, 480, false, 8, false); });
}
void Gif640x480(benchmark::State& state) {
    withFixture(state, [](auto& f) { writeGif(f, 640, 480, 256, -1); });
}

// The unit changes only how the time is printed.
BENCHMARK(OurPicture)->Unit(benchmark::kMicrosecond);
BENCHMARK(Palette640x480)->Unit(benchmark::kMillisecond);
BENCHMARK(Rgb640x480)->Unit(benchmark::kMillisecond);
BENCHMARK(Gif640x480)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
