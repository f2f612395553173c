// The icon reader and the tool types taken from it: the input becomes an icon file
// (`<name>.info`), read through readToolTypes as an icon start with that one argument.
#include <cstdint>
#include <string>

#include "config/settings.h"
#include "platform/workbench/startup.h"
#include "tests/fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    writeFuzzFile("glowfield.info", data, size);
    std::string name = fuzzScratchDirectory() + "/glowfield";
    WBArg arg{0, name.data()};
    WBStartup startup{};
    startup.sm_NumArgs = 1;
    startup.sm_ArgList = &arg;
    resetPluginSettings(&pluginSettings);
    readToolTypes(&startup);
    return 0;
}
