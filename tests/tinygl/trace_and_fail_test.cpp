// HOSTED_TRACE and HOSTED_FAIL of both GL components, seen from outside: the same child
// program, built against each component, runs with the variables set.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

#include "tests/tinygl/every_call.h"

// POSIX leaves this declaration to the program. runChild reads the parent's environment through
// it.
extern char** environ;

namespace {

using Lines = std::vector<std::string>;

// What is left of one child run. The status is the raw value from waitpid, to be read with the WIF
// macros. It stays -1 when no child was started, which on Linux does not count as a normal exit.
struct ChildRun {
    int status = -1;
    std::string out, err;
};

// A file that cannot be opened gives an empty string, not an error.
std::string slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs the child headless, with HOSTED_TRACE and HOSTED_FAIL as given (empty: unset).
ChildRun runChild(const std::string& variant, const char* mode, const std::string& trace,
                  const std::string& fail) {
    std::string program = std::string(GLOWFIELD_BUILD_DIR) + "/tests/tinygl_trace_child_" + variant;
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        // The parent's own settings are dropped first. Otherwise a variable set in the shell that
        // runs the tests would reach a child meant to run without it, or stand in the list twice.
        // The "=" in each prefix keeps longer names that merely begin alike.
        std::string v = *e;
        if (v.rfind("DISPLAY=", 0) == 0 || v.rfind("HOSTED_TRACE=", 0) == 0 ||
            v.rfind("HOSTED_FAIL=", 0) == 0)
            continue;
        env.push_back(v);
    }
    if (!trace.empty()) env.push_back("HOSTED_TRACE=" + trace);
    if (!fail.empty()) env.push_back("HOSTED_FAIL=" + fail);
    // These pointers lead into the strings of env, so env must be complete before this point: a
    // later push_back could move the strings. posix_spawn finds the end of the list by the null
    // pointer.
    std::vector<char*> envp;
    for (std::string& v : env) envp.push_back(v.data());
    envp.push_back(nullptr);

    // The process id and the variant keep test processes that run side by side out of each other's
    // files.
    std::string base = "/tmp/tinygl_child_" + std::to_string(getpid()) + "_" + variant;
    std::string outPath = base + ".out", errPath = base + ".err";
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    // Output goes to files, so a child that prints a lot cannot block on a full pipe while the
    // parent only polls for its end.
    posix_spawn_file_actions_addopen(&files, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&files, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    char* argv[] = {program.data(), const_cast<char*>(mode), nullptr};
    pid_t pid = -1;
    ChildRun run;
    int spawned = posix_spawn(&pid, program.c_str(), &files, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&files);
    // posix_spawn returns the error number itself, so strerror gets that value and not errno.
    if (spawned != 0) {
        run.err = "cannot start " + program + ": " + strerror(spawned);
        return run;
    }
    // A hung child is killed rather than waited for forever.
    for (int waited = 0;; ++waited) {
        // With WNOHANG the call returns 0 while the child still runs and its pid once it has
        // ended.
        pid_t done = waitpid(pid, &run.status, WNOHANG);
        if (done == pid) break;
        // 6000 waits of 10 ms make about one minute. The waitpid after the kill collects the dead
        // child, whose status then names a signal, so exitedCleanly is false.
        if (waited == 6000) {
            kill(pid, SIGKILL);
            waitpid(pid, &run.status, 0);
            break;
        }
        struct timespec tick = {0, 10 * 1000 * 1000};
        nanosleep(&tick, nullptr);
    }
    run.out = slurp(outPath);
    run.err = slurp(errPath);
    unlink(outPath.c_str());
    unlink(errPath.c_str());
    return run;
}

// WEXITSTATUS has a meaning only after a normal exit, so WIFEXITED is asked first.
bool exitedCleanly(const ChildRun& run) {
    return WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0;
}

// Keeps the lines that begin with the seven characters "trace: " and cuts those off: "trace:
// EndGLFrame" becomes "EndGLFrame". Other output on stderr is ignored, so it cannot upset the
// comparison.
Lines traceLines(const std::string& err) {
    Lines lines;
    std::istringstream in(err);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("trace: ", 0) == 0) lines.push_back(line.substr(7));
    return lines;
}

// The parameter is the ending of the child's program name: "real" runs tinygl_trace_child_real.
class GLComponentFromOutside : public ::testing::TestWithParam<const char*> {};

TEST_P(GLComponentFromOutside, TraceShowsCallsAtTheLevelAsked) {
    struct Level {
        const char* value;
        bool everyCall;  // "gl": every call with its arguments
        bool any;        // "1": only what is created and released
    };
    // The empty value leaves the variable unset, and then no trace line at all may appear.
    for (Level level :
         {Level{"gl", true, true}, Level{"1", false, true}, Level{"", false, false}}) {
        SCOPED_TRACE(std::string("HOSTED_TRACE=") + level.value);
        ChildRun run = runChild(GetParam(), "calls", level.value, "");
        ASSERT_TRUE(exitedCleanly(run)) << run.err;
        GLuint first = 0, second = 0;
        // The expected lines are built from the names the child reports, so the test does not
        // depend on how a component numbers its textures.
        ASSERT_EQ(sscanf(run.out.c_str(), "textures %u %u", &first, &second), 2) << run.out;
        ASSERT_NE(first, second);

        Lines expected;
        if (level.everyCall) {
            expected = {"CreateGLContext", "BindGLContextToBitMap"};
            for (const std::string& line : everyCallLines(first, second)) expected.push_back(line);
            for (const char* op :
                 {"FinishGLFrame", "EndGLFrame", "ReleaseGLContextBitMap", "DestroyGLContext"})
                expected.push_back(op);
        } else if (level.any) {
            // The count comes before the names: for textures 1 and 2 the line reads "glGenTextures
            // 2 1 2".
            std::string names = " 2 " + std::to_string(first) + " " + std::to_string(second);
            expected = {"CreateGLContext",        "BindGLContextToBitMap",
                        "glGenTextures" + names,  "glDeleteTextures" + names,
                        "ReleaseGLContextBitMap", "DestroyGLContext"};
        }
        EXPECT_EQ(traceLines(run.err), expected);
    }
}

TEST_P(GLComponentFromOutside, InjectedFailuresFailOnlyTheirOperation) {
    struct Case {
        const char* fail;
        const char* out;
        Lines trace;
    };
    const Lines bothBound = {"CreateGLContext",        "BindGLContextToBitMap",
                             "ReleaseGLContextBitMap", "DestroyGLContext",
                             "CreateGLContext",        "BindGLContextToBitMap",
                             "ReleaseGLContextBitMap", "DestroyGLContext"};
    // The child makes two rounds. A bare name fails the operation in both, and ":2" only in the
    // second. Names of other operations change nothing. A failed operation leaves no trace line:
    // when only the bind fails, the child skips the release, and creation and destruction remain.
    const Case cases[] = {
        {"", "create 1\nbind 1\ncreate 1\nbind 1\n", bothBound},
        {"OpenLibrary,AllocBitMap", "create 1\nbind 1\ncreate 1\nbind 1\n", bothBound},
        {"CreateGLContext", "create 0\ncreate 0\n", {}},
        {"CreateGLContext:2",
         "create 1\nbind 1\ncreate 0\n",
         {"CreateGLContext", "BindGLContextToBitMap", "ReleaseGLContextBitMap",
          "DestroyGLContext"}},
        {"BindGLContextToBitMap",
         "create 1\nbind 0\ncreate 1\nbind 0\n",
         {"CreateGLContext", "DestroyGLContext", "CreateGLContext", "DestroyGLContext"}},
        {"BindGLContextToBitMap:2",
         "create 1\nbind 1\ncreate 1\nbind 0\n",
         {"CreateGLContext", "BindGLContextToBitMap", "ReleaseGLContextBitMap", "DestroyGLContext",
          "CreateGLContext", "DestroyGLContext"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("HOSTED_FAIL=") + c.fail);
        ChildRun run = runChild(GetParam(), "contexts", "1", c.fail);
        // The child reports a failed operation in its output and still exits with 0, so any other
        // status means the run itself went wrong.
        ASSERT_TRUE(exitedCleanly(run)) << run.err;
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(traceLines(run.err), c.trace);
    }
}

INSTANTIATE_TEST_SUITE_P(BothComponents, GLComponentFromOutside,
                         ::testing::Values("real", "record"));

}  // namespace
