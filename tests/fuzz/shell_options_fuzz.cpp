// The shell's options: the input is the command line, its words separated by NUL bytes,
// after the program's own name.
#include <cstdint>
#include <string>
#include <vector>

#include "config/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> words = {"glowfield"};
    words.emplace_back();
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0) words.emplace_back();
        else words.back().push_back(static_cast<char>(data[i]));
    }
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    resetPluginSettings(&pluginSettings);
    parseCommandLine(static_cast<LONG>(words.size()), argv.data());
    return 0;
}
