// amp-player as a program: its help, its refusals, and broken files on its command line.
#include <gtest/gtest.h>

#include <sndfile.h>
#include <sys/mman.h>
#include <unistd.h>

#include "glowfield_version.h"
#include "sound_files.h"
#include "tests/support/child_process.h"

namespace {

std::string playerPath() { return std::string(GLOWFIELD_BUILD_DIR) + "/amp-player"; }
// An arena name of this test's own; the arena is removed again when the object goes.
struct OwnArena {
    std::string name;
    // The row number keeps the arenas of one run apart, and the process id those of test runs
    // going on at the same time.
    explicit OwnArena(int n) : name("glowfield-test-program" + std::to_string(n) + "-" + std::to_string(getpid())) {}
    // POSIX shared memory names start with a slash, which the environment variable's value leaves
    // out. If the child never created the arena, the call merely fails and the result is ignored.
    ~OwnArena() { shm_unlink(("/" + name).c_str()); }
    std::string env() const { return "HOSTED_ARENA=" + name; }
};

TEST(PlayerProgram, CommandLineAndBrokenFiles) {
    ScratchDir dir;
    // Only the names are made here; nothing is ever written to `missing`, which is what its rows
    // rely on.
    std::string good = dir.file("good.wav"), broken = dir.file("broken.ogg"), missing = dir.file("missing.mp3");
    // 1500 frames at 8000 a second last under 0.2 s, so the rows that really play finish quickly.
    ASSERT_TRUE(writeKnownFile(good, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 8000, 1500));
    writeBytes(broken, {'O', 'g', 'g', 'S', 0, 2, 0, 0, 1, 2, 3});
    std::string text = dir.file("notes.wav"), empty = dir.file("empty.flac"), cut = dir.file("cut.wav");
    // The .wav ending is deliberate: the expected refusal shows that the content decides, not the
    // name.
    writeBytes(text, {'h', 'e', 'l', 'l', 'o', '\n'});
    writeBytes(empty, {});
    // The header announces 0x24, or 36, bytes after its first eight, but the file stops after "fmt
    // ", at 16 bytes in all. It is recognisable as WAV and still unusable, hence a different
    // reason from that of the text file.
    writeBytes(cut, {'R', 'I', 'F', 'F', 0x24, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    // Each refusal names the file and says why, in one line.
    auto refusal = [](const std::string& file, const std::string& why) {
        // The closing newline is part of the searched text, so nothing may follow the reason on
        // its line.
        return "amp-player: cannot play \"" + file + "\": " + why + "\n";
    };
    // The expected codes are 2 for a refused command line, 1 when none of the files could be
    // played, and 0 otherwise, even if a broken file was skipped before a good one.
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
        {"a text file", {"--mute", text}, 1, {refusal(text, "not an audio file that libsndfile reads")}, {}},
        {"a cut-off file", {"--mute", cut}, 1,
         {refusal(cut, "damaged, or an encoding that libsndfile does not read")}, {}},
        {"an unknown option", {"--shuffle"}, 2, {"unknown option --shuffle", "Usage:"}, {}},
        {"files with --raw", {"--raw", good}, 2, {"--raw"}, {}},
        {"a broken file alone", {"--mute", broken}, 1, {broken}, {}},
        {"a missing file, then a broken one", {"--mute", missing, broken}, 1, {missing, broken}, {}},
        {"a broken file, then a good one", {"--mute", broken, good}, 0, {broken, "playing " + good}, {}},
        {"a good file", {"--mute", good}, 0, {"playing " + good, "the playlist has played"}, {}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> argv = {playerPath()};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        // Declared inside the loop, so each arena is unlinked at the end of its row, after the
        // child has been waited for.
        OwnArena arena(n++);
        ChildProcess p = startChild(argv, {arena.env()});
        EXPECT_EQ(waitChild(p, 30000), c.code) << p.err;
        // Every text is searched for separately, so the order in which two messages appear is not
        // checked.
        for (const std::string& text : c.inStderr) EXPECT_NE(p.err.find(text), std::string::npos) << text << "\n" << p.err;
        for (const std::string& text : c.inStdout) EXPECT_NE(p.out.find(text), std::string::npos) << text;
    }
}

}  // namespace
