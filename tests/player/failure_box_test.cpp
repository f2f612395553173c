// amp-player started from a launcher (standard error not a terminal) shows the failure that
// ends it in a message box as well; typed in a terminal it only says it there.
#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <sndfile.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "sound_files.h"
#include "tests/support/child_process.h"
#include "tests/support/test_arena.h"

// Runs the built amp-player as a child process and checks which runs end with a message box. Both
// tests set HOSTED_REQUESTER=stderr and look for boxes as "Requester: " text in the captured error
// output. The table test starts its cases through startChild and compares box and error message;
// the other goes through runOnTerminal, because a pipe does not count as a terminal. Each run has
// an OwnArena, which has to outlive the child that uses it.
extern char** environ;

namespace {

std::string playerPath() { return std::string(GLOWFIELD_BUILD_DIR) + "/amp-player"; }

// The number tells the runs of one process apart, the process id tells test processes apart: n = 3
// in process 4711 gives glowfield-test-box3-4711. The destructor removes the arena by name, so the
// object is declared before the run that uses it.
struct OwnArena {
    std::string name;
    explicit OwnArena(int n)
        : name("glowfield-test-box" + std::to_string(n) + "-" + std::to_string(getpid())) {}
    ~OwnArena() { removeArenaNamed(name); }
    std::string env() const { return "HOSTED_ARENA=" + name; }
};

const std::string boxStart = "Requester: amp-player: ", boxEnd = " [OK]";

std::vector<std::string> boxLines(const std::string& err) {
    return linesStartingWith(err, "Requester: ");
}

// Runs argv with its standard error (and output) on a pseudo-terminal, with ours as its
// environment plus `env`; returns what it wrote there, `code` its exit code (-1: killed
// after 30 s).
std::string runOnTerminal(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                          int& code) {
    std::vector<std::string> vars(env);
    for (char** e = environ; *e; ++e) {
        std::string v = *e;
        bool replaced = false;
        // The comparison takes in the name and its '=', so HOSTED_ARENA=a displaces an inherited
        // HOSTED_ARENA=b but not HOSTED_ARENA_X=b. An entry without '=' would compare zero
        // characters, which always match, and so drop every inherited variable.
        for (const std::string& x : env)
            replaced |= v.compare(0, x.find('=') + 1, x, 0, x.find('=') + 1) == 0;
        if (!replaced) vars.push_back(v);
    }
    // Both arrays point into the strings of argv and vars, which must stay unchanged until execve
    // has run.
    std::vector<char*> args, envp;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    for (const std::string& v : vars) envp.push_back(const_cast<char*>(v.c_str()));
    args.push_back(nullptr);
    envp.push_back(nullptr);
    int master = -1;
    pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid == 0) {
        execve(args[0], args.data(), envp.data());
        // Reached only when execve fails. _exit skips the exit handlers and the stdio buffers that
        // the child inherited from the test process.
        _exit(127);
    }
    std::string out;
    if (pid < 0) {
        code = -1;
        return out;
    }
    // The terminal reads EIO once the program and all that hold the terminal have gone.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
        pollfd p = {master, POLLIN, 0};
        // Waiting in pieces of 100 ms lets the deadline be checked even when the program writes
        // nothing. Reading has to go on while it runs, or a full terminal buffer would block it.
        if (poll(&p, 1, 100) > 0) {
            char buf[4096];
            ssize_t n = read(master, buf, sizeof buf);
            if (n <= 0) break;
            out.append(buf, static_cast<size_t>(n));
        }
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            break;
        }
    }
    close(master);
    int status = 0;
    waitpid(pid, &status, 0);
    // Death by any signal gives -1, the SIGKILL above included; a failed execve gives 127.
    code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return out;
}

// A copy of the player in a drawer of its own, where no glowfield lies beside it.
std::string lonePlayer(const ScratchDir& dir) {
    std::string copy = dir.file("amp-player");
    std::filesystem::copy_file(playerPath(), copy);
    return copy;
}

TEST(FailureBox, EveryFailureThatEndsThePlayerIsShownOnceWithStandardErrorPiped) {
    ScratchDir dir;
    const std::string good = dir.file("good.wav"), missing = dir.file("missing.wav"),
                      odd = dir.file("100%s.wav");
    ASSERT_TRUE(writeKnownFile(good, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 8000, 1500));
    writeBytes(odd, {'h', 'i', '\n'});
    const std::string lone = lonePlayer(dir);
    // Nothing in this test creates that socket, so the outcome does not depend on a sound server
    // running on the machine.
    const std::string noServer = "PULSE_SERVER=unix:" + dir.file("no-server");
    // The box is compared only as far as `box` goes, which lets a row stop at "(" where the reason
    // that follows may vary. The last two rows exit with 0 and must show no box, even though one
    // of them skips a missing file first.
    const struct {
        const char* what;
        std::vector<std::string> argv, env;
        int code;
        std::string box;  // how the box's text begins; empty: no box
    } cases[] = {
        {"a missing file alone",
         {playerPath(), "--mute", missing},
         {},
         1,
         "cannot play \"" + missing + "\": no such file"},
        {"a good file, then nothing playable",
         {playerPath(), "--mute", good, missing},
         {},
         1,
         "cannot play \"" + missing + "\": no such file"},
        {"a name with a %",
         {playerPath(), "--mute", odd},
         {},
         1,
         "cannot play \"" + odd + "\": not an audio file that libsndfile reads"},
        {"a bad command line", {playerPath(), "--shuffle"}, {}, 2, "unknown option --shuffle"},
        {"no sample blocks",
         {playerPath(), "--mute"},
         {"HOSTED_FAIL=AllocVec:1"},
         1,
         "cannot make its port, sample blocks or signal"},
        {"no visualiser to start",
         {lone, "--mute", "--visualise", good},
         {},
         1,
         "cannot start the visualiser " + dir.file("glowfield") + ": No such file or directory"},
        {"no sound server to capture from",
         {playerPath(), "--mute", "--capture"},
         {noServer},
         1,
         "no sound server to capture from ("},
        {"no sound server to list",
         {playerPath(), "--list-sources"},
         {noServer},
         1,
         "no sound server to capture from ("},
        {"a good file", {playerPath(), "--mute", good}, {}, 0, ""},
        {"a bad file, then a good one", {playerPath(), "--mute", missing, good}, {}, 0, ""},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        OwnArena arena(n++);
        std::vector<std::string> env = {arena.env(), "HOSTED_REQUESTER=stderr"};
        env.insert(env.end(), c.env.begin(), c.env.end());
        ChildProcess p = startChild(c.argv, env);
        EXPECT_EQ(waitChild(p, 30000), c.code) << p.err;
        std::vector<std::string> boxes = boxLines(p.err);
        if (c.box.empty()) {
            EXPECT_TRUE(boxes.empty()) << p.err;
            continue;
        }
        // One box, and it says just what standard error said.
        ASSERT_EQ(boxes.size(), 1u) << p.err;
        // The size check before this has to be an ASSERT, since boxes[0] does not exist when no
        // box was shown.
        const std::string& box = boxes[0];
        ASSERT_EQ(box.compare(0, boxStart.size() + c.box.size(), boxStart + c.box), 0) << box;
        ASSERT_EQ(box.compare(box.size() - boxEnd.size(), boxEnd.size(), boxEnd), 0) << box;
        // "Requester: amp-player: unknown option --shuffle [OK]" loses 23 characters in front and
        // 5 behind, leaving "unknown option --shuffle".
        std::string text = box.substr(boxStart.size(),
                                      box.size() - boxStart.size() - boxEnd.size());
        // The newline matters: in the box's own line " [OK]" follows the text, so that line cannot
        // pass for the plain error message.
        EXPECT_NE(p.err.find("amp-player: " + text + "\n"), std::string::npos) << p.err;
    }
}

TEST(FailureBox, NoBoxWhenStandardErrorIsATerminal) {
    ScratchDir dir;
    const std::string missing = dir.file("missing.wav");
    OwnArena arena(100);
    int code = 0;
    // The requester setting is the same as in the table test, so a box would turn up in `said` if
    // one were shown.
    std::string said = runOnTerminal({playerPath(), "--mute", missing},
                                     {arena.env(), "HOSTED_REQUESTER=stderr"}, code);
    EXPECT_EQ(code, 1) << said;
    // The search stops short of the line's end, because a terminal by default turns "\n" into
    // "\r\n".
    EXPECT_NE(said.find("amp-player: cannot play \"" + missing + "\": no such file"),
              std::string::npos)
        << said;
    EXPECT_EQ(said.find("Requester:"), std::string::npos) << said;
}

}  // namespace
