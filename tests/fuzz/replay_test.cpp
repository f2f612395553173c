// Replays a fuzz target's committed inputs (its seed corpus and the regression inputs of
// faults it once found) in the ordinary and the sanitizer builds: each must run through the
// target without a fault. FUZZ_TARGET names the target; its inputs are corpus/<target> and
// regressions/<target> beside this file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

std::vector<std::filesystem::path> committedInputs() {
    std::vector<std::filesystem::path> files;
    const std::filesystem::path here = std::filesystem::path(GLOWFIELD_SOURCE_DIR) / "tests/fuzz";
    for (const char* kind : {"corpus", "regressions"}) {
        const std::filesystem::path dir = here / kind / FUZZ_TARGET;
        if (!std::filesystem::is_directory(dir)) continue;
        for (const auto& entry : std::filesystem::directory_iterator(dir))
            if (entry.is_regular_file()) files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

TEST(FuzzReplay, EveryCommittedInputRunsThrough) {
    const std::vector<std::filesystem::path> files = committedInputs();
    ASSERT_FALSE(files.empty()) << "no seed corpus for " FUZZ_TARGET;
    for (const auto& file : files) {
        SCOPED_TRACE(file.string());
        std::ifstream in(file, std::ios::binary);
        const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                         std::istreambuf_iterator<char>()};
        EXPECT_EQ(LLVMFuzzerTestOneInput(bytes.data(), bytes.size()), 0);
    }
}

}  // namespace
