/*
 * Keeps one scratch directory for the whole process; an input written under a name used before
 * replaces the earlier file.
 */
#include "tests/fuzz/fuzz_input.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace {

std::string scratch;
void removeScratch() { std::filesystem::remove_all(scratch); }

}  // namespace

const std::string& fuzzScratchDirectory() {
    if (scratch.empty()) {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "glowfield-fuzz-XXXXXX").string();
        // mkdtemp fills in the X's in place; `scratch` is set only on success, so a failed call
        // leaves it empty.
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("fuzz: cannot make a scratch directory");
        scratch = pattern;
        atexit(removeScratch);
    }
    return scratch;
}

std::string writeFuzzFile(const std::string& name, const uint8_t* data, size_t size) {
    const std::string path = fuzzScratchDirectory() + "/" + name;
    FILE* f = fopen(path.c_str(), "wb");
    // An empty input skips fwrite; fclose is checked because buffered bytes may fail only then.
    if (!f || (size && fwrite(data, 1, size, f) != size) || fclose(f) != 0)
        throw std::runtime_error("fuzz: cannot write " + path);
    return path;
}
