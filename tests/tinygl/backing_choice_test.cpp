// Which backing a context gets, and what choosing it costs: without a render node there is no
// GPU to find, so ours is chosen without loading Mesa's driver (and LLVM with it).
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/tinygl/gl_context.h"

namespace {

bool driverMapped() {
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);)
        if (line.find("_dri.so") != std::string::npos || line.find("libLLVM") != std::string::npos)
            return true;
    return false;
}

struct Case {
    const char* name;
    const char* nodes;   // HOSTED_DRI_NODES
    const char* forced;  // HOSTED_GL, or null
    GLBacking backing;
    bool driverLoaded;
};

class BackingChoice : public ::testing::TestWithParam<Case> {};

// The choice is made once a process, so each case runs in a child of its own.
TEST_P(BackingChoice, LoadsMesaOnlyWhereItCanBeUsed) {
    const Case& c = GetParam();
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        setenv("HOSTED_DRI_NODES", c.nodes, 1);
        if (c.forced) setenv("HOSTED_GL", c.forced, 1);
        else unsetenv("HOSTED_GL");
        GLBacking backing;
        if (!tinygl::chooseBacking(&backing)) _exit(10);
        if (backing != c.backing) _exit(11);
        if (driverMapped() != c.driverLoaded) _exit(12);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    int code = WEXITSTATUS(status);
    EXPECT_NE(code, 10) << "no backing was chosen";
    EXPECT_NE(code, 11) << "another backing was chosen";
    EXPECT_NE(code, 12) << (c.driverLoaded ? "Mesa's driver was not loaded"
                                           : "Mesa's driver was loaded for nothing");
    EXPECT_EQ(code, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Machines, BackingChoice,
    ::testing::Values(
        Case{"NoRenderNode", "/nonexistent/renderD*", nullptr, GLBacking::Native, false},
        Case{"NoRenderNodeButMesaForced", "/nonexistent/renderD*", "mesa", GLBacking::Mesa, true},
        Case{"NativeForced", "/nonexistent/renderD*", "native", GLBacking::Native, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
