// The frame log appends only to a file that is a frame log: a new one, or one it wrote before.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/host/frame_log.h"

namespace {

std::string scratchPath(const char* name) {
    const char* dir = getenv("XDG_RUNTIME_DIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/glowfield-frame-log-" +
           std::to_string(getpid()) + "-" + name;
}

std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// The log is opened once a process: each case logs one frame in a child of its own, whose
// standard error comes back in `said`.
void logOneFrameInAChild(const std::string& path, std::string& said) {
    std::string errPath = path + ".err";
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(err, 2);
        setenv("HOSTED_FRAME_LOG", path.c_str(), 1);
        logShown(10, 20);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    said = contents(errPath);
    unlink(errPath.c_str());
}

struct Case {
    const char* name;
    bool exists;
    const char* before;  // the file's contents before the frame
    bool written;        // the frame's line is appended
};

class FrameLog : public ::testing::TestWithParam<Case> {};

TEST_P(FrameLog, AppendsOnlyToAFrameLog) {
    const Case& c = GetParam();
    std::string path = scratchPath(c.name);
    unlink(path.c_str());
    if (c.exists) writeFile(path, c.before);
    std::string said;
    logOneFrameInAChild(path, said);
    std::string after = contents(path);
    if (c.written) {
        EXPECT_EQ(after, std::string(c.before) + "shown 10 20\n");
        EXPECT_EQ(said, "");
    } else {
        EXPECT_EQ(after, c.before) << "a file that is no frame log was changed";
        EXPECT_NE(said.find("is not a frame log"), std::string::npos) << said;
    }
    unlink(path.c_str());
}

INSTANTIATE_TEST_SUITE_P(
    Files, FrameLog,
    ::testing::Values(Case{"New", false, "", true}, Case{"Empty", true, "", true},
                      Case{"AnEarlierLog", true, "tick 1 2\nshown 3 4\n", true},
                      // What an arena file begins with, or any file of the user's.
                      Case{"AnArena", true, "GLOWARENA\x01\x00\x00\x00", false},
                      Case{"AUsersFile", true, "dear diary\n", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FrameLog, ADirectoryIsRefused) {
    std::string path = scratchPath("dir");
    ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
    std::string said;
    logOneFrameInAChild(path, said);
    EXPECT_FALSE(said.empty());
    EXPECT_EQ(rmdir(path.c_str()), 0) << "something was written into the directory";
}

}  // namespace
