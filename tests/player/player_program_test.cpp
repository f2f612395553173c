// amp-player as a program: its help, its refusals, broken files on its command line, and
// pipes whose writer is missing or stalls, which a break still ends.
#include <gtest/gtest.h>

#include <signal.h>
#include <sndfile.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "glowfield_version.h"
#include "named_pipe.h"
#include "sound_files.h"
#include "tests/support/child_process.h"
#include "tests/support/test_arena.h"

namespace {

// Runs amp-player as a child process, one table of cases per test, and compares its exit code and
// pieces of its output with what each row expects. The first test lets the program end by itself
// on good, broken and missing files. The second gives each case a fresh named pipe, brings the
// player to a known wait and only then sends the signal; sent earlier, it would test some other
// moment. Each run gets its own arena through the environment, and the OwnArena object stays alive
// until the child has been waited for.
std::string playerPath() { return std::string(GLOWFIELD_BUILD_DIR) + "/amp-player"; }
// An arena name of this test's own; the arena is removed again when the object goes.
struct OwnArena {
    std::string name;
    // The tests count from 0 and from 100, so no number comes up twice within a process; the
    // process id keeps test processes apart.
    explicit OwnArena(int n)
        : name("glowfield-test-program" + std::to_string(n) + "-" + std::to_string(getpid())) {}
    ~OwnArena() { removeArenaNamed(name); }
    std::string env() const { return "HOSTED_ARENA=" + name; }
};

TEST(PlayerProgram, CommandLineAndBrokenFiles) {
    ScratchDir dir;
    std::string good = dir.file("good.wav"), broken = dir.file("broken.ogg"),
                missing = dir.file("missing.mp3");
    ASSERT_TRUE(writeKnownFile(good, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 8000, 1500));
    // Starts with the "OggS" mark of an Ogg page but ends after 11 bytes, well inside the page
    // header.
    writeBytes(broken, {'O', 'g', 'g', 'S', 0, 2, 0, 0, 1, 2, 3});
    std::string text = dir.file("notes.wav"), empty = dir.file("empty.flac"),
                cut = dir.file("cut.wav");
    // Plain text under a .wav name: the refusal expected below has to come from the contents, not
    // from the extension.
    writeBytes(text, {'h', 'e', 'l', 'l', 'o', '\n'});
    writeBytes(empty, {});
    // These 16 bytes are recognisably a WAV file but stop right after the name of the format
    // chunk. That is why the refusal expected is "damaged", where the text file gets "not an audio
    // file".
    writeBytes(cut, {'R', 'I', 'F', 'F', 0x24, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    // Each refusal names the file and says why, in one line.
    auto refusal = [](const std::string& file, const std::string& why) {
        // The closing newline is part of the text searched for, so the reason must also be the end
        // of its line.
        return "amp-player: cannot play \"" + file + "\": " + why + "\n";
    };
    // The expected texts are searched for anywhere in the output, and an empty list checks
    // nothing. The exit code is 2 for a bad command line, 1 when nothing could be played and 0
    // once a file has played, even after a broken one.
    const struct {
        const char* what;
        std::vector<std::string> args;
        int code;
        std::vector<std::string> inStderr, inStdout;
    } cases[] = {
        {"help", {"--help"}, 0, {}, {"Usage: amp-player", "--raw", "--version"}},
        {"version", {"--version"}, 0, {}, {"amp-player " GLOWFIELD_VERSION "\n"}},
        {"a missing file", {"--mute", missing}, 1, {refusal(missing, "no such file")}, {}},
        {"a drawer", {"--mute", dir.file("")}, 1, {"\": is a directory\n"}, {}},
        {"an empty file", {"--mute", empty}, 1, {refusal(empty, "the file is empty")}, {}},
        {"a text file",
         {"--mute", text},
         1,
         {refusal(text, "not an audio file that libsndfile reads")},
         {}},
        {"a cut-off file",
         {"--mute", cut},
         1,
         {refusal(cut, "damaged, or an encoding that libsndfile does not read")},
         {}},
        {"an unknown option", {"--shuffle"}, 2, {"unknown option --shuffle", "Usage:"}, {}},
        {"files with --raw", {"--raw", good}, 2, {"--raw"}, {}},
        {"a broken file alone", {"--mute", broken}, 1, {broken}, {}},
        {"a missing file, then a broken one",
         {"--mute", missing, broken},
         1,
         {missing, broken},
         {}},
        {"a broken file, then a good one",
         {"--mute", broken, good},
         0,
         {broken, "playing " + good},
         {}},
        {"a good file", {"--mute", good}, 0, {"playing " + good, "the playlist has played"}, {}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> argv = {playerPath()};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        OwnArena arena(n++);
        ChildProcess p = startChild(argv, {arena.env()});
        EXPECT_EQ(waitChild(p, 30000), c.code) << p.err;
        for (const std::string& text : c.inStderr)
            EXPECT_NE(p.err.find(text), std::string::npos) << text << "\n" << p.err;
        for (const std::string& text : c.inStdout)
            EXPECT_NE(p.out.find(text), std::string::npos) << text;
    }
}

TEST(PlayerProgram, PipesAreReadAndABreakEndsEveryWaitOnThem) {
    ScratchDir dir;
    const std::string song = dir.file("song.wav");
    // 25000 frames of 4 bytes after a 44-byte header make 100044 bytes, more than the pipe holds
    // at once. The first part is 40044 bytes and the rest 60000, so each fits by itself.
    ASSERT_TRUE(writeKnownFile(song, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 8000, 25000));
    std::ifstream in(song, std::ios::binary);
    // The extra parentheses around the first argument keep this from being read as the declaration
    // of a function.
    const std::string whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // 10000 frames, then the writer sends no more: fewer than the player reads ahead, so it
    // waits for the rest. The pipe holds them all (64 KiB); the whole file goes in two writes.
    const std::string part = whole.substr(0, 44 + 10000 * 4);
    // With STALLS the writing end stays open until the NamedPipe goes, so the player sees no end
    // of file. With IDLE_STDIN the named pipe is made but not used; the child's standard input
    // simply gets nothing.
    enum Writer { NO_WRITER, STALLS, WHOLE_FILE, IDLE_STDIN };
    const struct {
        const char* what;
        std::vector<std::string> args;  // "PIPE" stands for the named pipe
        Writer writer;
        int signal;  // 0: none sent
        // A break during a wait on a file gives 128 plus the signal's number: 130 for SIGINT (2),
        // 143 for SIGTERM (15). Raw input expects 0 after SIGTERM instead.
        int code;
        std::vector<std::string> inStderr;
    } cases[] = {
        {"no writer, Ctrl-C",
         {"PIPE"},
         NO_WRITER,
         SIGINT,
         130,
         {"waiting for a writer on PIPE", "stopped by Ctrl-C while waiting for a writer on PIPE"}},
        {"no writer, SIGTERM",
         {"PIPE"},
         NO_WRITER,
         SIGTERM,
         143,
         {"stopped by SIGTERM while waiting for a writer on PIPE"}},
        {"a writer that stalls",
         {"PIPE"},
         STALLS,
         SIGTERM,
         143,
         {"playing PIPE", "stopped by SIGTERM while waiting for more of PIPE"}},
        {"a whole file through the pipe",
         {"PIPE"},
         WHOLE_FILE,
         0,
         0,
         {"playing PIPE", "the playlist has played"}},
        {"a file on standard input that never comes",
         {"-"},
         IDLE_STDIN,
         SIGINT,
         130,
         {"stopped by Ctrl-C while waiting for a writer on -"}},
        {"raw input that never comes",
         {"--raw"},
         IDLE_STDIN,
         SIGTERM,
         0,
         {"playing standard input"}},
    };
    int n = 100;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        NamedPipe pipe;
        const std::string path = dir.file("p" + std::to_string(n) + ".wav");
        // The pipe has to exist before the player starts, or the player would find no file at that
        // path.
        ASSERT_TRUE(makeNamedPipe(pipe, path));
        auto named = [&](std::string text) {
            // Each search starts again from the front, so the path itself must not contain "PIPE",
            // or the loop would not end.
            for (size_t at; (at = text.find("PIPE")) != std::string::npos;)
                text.replace(at, 4, path);
            return text;
        };
        std::vector<std::string> argv = {playerPath(), "--mute"};
        for (const std::string& a : c.args) argv.push_back(named(a));
        OwnArena arena(n++);
        ChildProcess p = startChild(argv, {arena.env()});
        if (c.writer == STALLS || c.writer == WHOLE_FILE) {
            // This can succeed only after the player has been started, because a non-blocking open
            // for writing fails while nobody reads the pipe.
            ASSERT_TRUE(openPipeWriter(pipe, 10000));
            ASSERT_TRUE(writeToPipe(pipe, part));
            if (c.writer == WHOLE_FILE) {
                // Without this wait the second write could meet a pipe still holding 40044 bytes;
                // 60000 more would not fit, and writeToPipe counts a short write as a failure.
                ASSERT_TRUE(waitsOnAPipe(p.pid, 10000)) << p.err;  // it has taken them
                ASSERT_TRUE(writeToPipe(pipe, whole.substr(part.size())));
                // Closing the only writer gives the player its end of file, so this case can end
                // without a signal.
                closePipeWriter(pipe);
            }
        }
        // The break comes once the player waits.
        if (c.writer == NO_WRITER) {
            // Here the player announces its wait, so its message is enough to go by.
            EXPECT_TRUE(waitForErrorOutput(p, named("waiting for a writer on PIPE"), 10000))
                << p.err;
        } else if (c.writer == STALLS || c.args[0] == "-") {
            // No message is relied on for these waits, so the player's threads are watched until
            // one sits in a poll.
            EXPECT_TRUE(waitsOnAPipe(p.pid, 10000)) << p.err;
        } else if (c.args[0] == "--raw") {
            // Raw input is taken to be under way once "ready" appears in the error output.
            EXPECT_TRUE(waitForErrorOutput(p, "ready", 10000)) << p.err;
        }
        if (c.signal) kill(p.pid, c.signal);
        EXPECT_EQ(waitChild(p, 10000), c.code) << p.err;
        // The expected texts go through the same replacement as the arguments, so a row can name a
        // path that is made only inside the loop.
        for (const std::string& text : c.inStderr)
            EXPECT_NE(p.err.find(named(text)), std::string::npos) << named(text) << "\n" << p.err;
    }
}

}  // namespace
