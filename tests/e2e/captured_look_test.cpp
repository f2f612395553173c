// Captured music looks like the music: a song played into a private sound server at 0, -12
// and -24 dB and captured with the automatic gain shows each of the landscape's three level
// colours on the same share of its vertices (within 10 points) as the song played from its
// file. Both runs go side by side, each with its own player, visualiser and arena; the GL
// trace's colours count the vertices.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cmath>

#include "tests/e2e/music_material.h"
#include "tests/e2e/session.h"
#include "tests/player/sound_server.h"

namespace {

constexpr double SONG_SECONDS = 30.0;

// The level colours' vertices of every frame traced, read as the trace comes in.
struct ColourCount {
    std::vector<std::array<long, 3>> frames;  // quiet, middle, loud
    std::array<long, 3> current{};
    size_t read = 0;  // of the child's standard error

    // Reads at most a megabyte of the child's standard error, without waiting: with two
    // visualisers tracing, each must be read in turn, or the other one's pipe fills up and it
    // waits, drawing fewer frames.
    void take(ChildProcess& child) {
        std::string& err = child.err;
        char buffer[1 << 16];
        for (int i = 0; i < 16 && child.stderrFd >= 0; ++i) {
            pollfd p = {child.stderrFd, POLLIN, 0};
            if (poll(&p, 1, 0) <= 0) break;
            const ssize_t n = ::read(child.stderrFd, buffer, sizeof buffer);
            if (n <= 0) break;
            err.append(buffer, static_cast<size_t>(n));
        }
        size_t end = err.rfind('\n');
        if (end == std::string::npos || end < read) return;
        for (size_t at = read; at < end;) {
            size_t next = err.find('\n', at);
            std::string_view line(err.data() + at, next - at);
            if (line == "trace: glColor3f 0 0 1") ++current[0];
            else if (line == "trace: glColor3f 0 1 0") ++current[1];
            else if (line == "trace: glColor3f 1 0 0") ++current[2];
            else if (line == "trace: FinishGLFrame") {
                frames.push_back(current);
                current = {};
            }
            at = next + 1;
        }
        // What has been counted is let go: a song's trace runs to tens of megabytes.
        err.erase(0, end + 1);
        read = 0;
    }

    // The shares in per cent over the frames from the first to the last that show more than
    // the quiet colour: the silence before and after the song is left out.
    std::array<double, 3> shares() const {
        size_t first = frames.size(), last = 0;
        for (size_t i = 0; i < frames.size(); ++i)
            if (frames[i][1] + frames[i][2] > 0) {
                first = std::min(first, i);
                last = i;
            }
        std::array<double, 3> sum{};
        for (size_t i = first; i <= last && first < frames.size(); ++i)
            for (int c = 0; c < 3; ++c) sum[c] += static_cast<double>(frames[i][c]);
        const double all = sum[0] + sum[1] + sum[2];
        for (double& s : sum) s = all > 0 ? 100.0 * s / all : 0.0;
        return sum;
    }
};

std::string sharesText(const std::array<double, 3>& s) {
    char text[96];
    snprintf(text, sizeof text, "quiet %.1f %%, middle %.1f %%, loud %.1f %%", s[0], s[1], s[2]);
    return text;
}

}  // namespace

class CapturedLook : public Session, public testing::WithParamInterface<double> {
protected:
    void TearDown() override {
        for (ChildProcess* c : {&fileGlowfield, &filePlayer})
            if (c->pid > 0) {
                kill(c->pid, SIGKILL);
                waitChild(*c, 5000);
            }
        Session::TearDown();
    }
    ChildProcess filePlayer, fileGlowfield;
};

TEST_P(CapturedLook, TheLevelSharesOfACaptureAreThoseOfTheFile) {
    const double volumeDb = GetParam();
    const Material song = musicLikeSong(SONG_SECONDS);
    ScratchDir dir;
    ASSERT_TRUE(writeWav(dir.file("song.wav"), song));
    SoundServer server;
    ASSERT_TRUE(startSoundServer(server, {"glowtest"}))
        << "pulseaudio did not start (scripts/bootstrap installs it)";

    // The capture, in the session's arena.
    std::vector<std::string> captureEnv = soundServerEnvironment(server);
    captureEnv.push_back("HOSTED_ARENA=" + arena);
    player = startChild({playerPath(), "--capture"}, captureEnv);
    ASSERT_TRUE(waitForErrorOutput(player, "capturing glowtest.monitor", 10000)) << player.err;
    glowfield = startChild({glowfieldPath(), "-w", "160", "-h", "120"},
                           runEnvironment(arena, displayName, {"HOSTED_TRACE=gl"}));
    ASSERT_TRUE(waitForOutput(player, "accepted", 15000)) << player.out;

    // The file, in an arena of its own, started when the capture's music starts.
    const std::string fileArena = arena + "-file";
    filePlayer = startChild({playerPath(), "--mute", dir.file("song.wav")},
                            {"HOSTED_ARENA=" + fileArena, "SDL_AUDIODRIVER=dummy"});
    ASSERT_TRUE(waitForErrorOutput(filePlayer, "ready", 10000)) << filePlayer.err;
    fileGlowfield = startChild({glowfieldPath(), "-w", "160", "-h", "120"},
                               runEnvironment(fileArena, displayName, {"HOSTED_TRACE=gl"}));

    // A visualiser whose trace pipe is full waits for it and draws fewer frames, and a share
    // over fewer frames at some moments than at others is no share of the song: room for half
    // a second of trace (a megabyte, the most an ordinary user may ask for) each.
    for (ChildProcess* c : {&glowfield, &fileGlowfield}) fcntl(c->stderrFd, F_SETPIPE_SZ, 1 << 20);

    const double factor = std::pow(10.0, volumeDb / 20.0);
    PlaybackStream* music = startPlaying("glowtest", [&](uint64_t first, int16_t* values,
                                                         size_t count) {
        for (size_t i = 0; i < count * 2; ++i) {
            const uint64_t at = first * 2 + i;
            values[i] = at < song.size() ? static_cast<int16_t>(std::lround(song[at] * factor)) : 0;
        }
    });

    // Both are counted until the song has played out and its rows have scrolled away.
    ColourCount captured, played;
    const auto end = std::chrono::steady_clock::now() +
                     std::chrono::duration<double>(SONG_SECONDS + 8.0);
    while (std::chrono::steady_clock::now() < end) {
        captured.take(glowfield);
        played.take(fileGlowfield);
        pollfd both[2] = {{glowfield.stderrFd, POLLIN, 0}, {fileGlowfield.stderrFd, POLLIN, 0}};
        poll(both, 2, 10);
    }
    EXPECT_FALSE(playbackFailed(music));
    stopPlaying(music);
    kill(glowfield.pid, SIGINT);
    EXPECT_EQ(waitChild(glowfield, 10000), 0);
    EXPECT_EQ(waitChild(fileGlowfield, 10000), 0) << "it ends with the file's player";
    EXPECT_EQ(waitChild(filePlayer, 10000), 0) << filePlayer.err;

#ifdef GLOWFIELD_SANITIZED
    // Instrumented and traced call by call, the visualisers draw a fraction of the frames, at
    // moments of their own: such shares say nothing of the song. The run above is what counts.
    GTEST_SKIP() << "shares are compared in the uninstrumented build";
#endif
    const std::array<double, 3> fromFile = played.shares(), fromCapture = captured.shares();
    // Most of the song's frames were drawn (a busy machine takes a few; the file's visualiser
    // ends with its player), and the song shows all three levels.
    EXPECT_GT(played.frames.size(), SONG_SECONDS * 15 * 2 / 3);
    EXPECT_GT(captured.frames.size(), SONG_SECONDS * 15 * 2 / 3);
    for (double s : fromFile) EXPECT_GT(s, 10.0) << sharesText(fromFile);
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(fromCapture[c], fromFile[c], 10.0)
            << "captured at " << volumeDb << " dB: " << sharesText(fromCapture)
            << "; the file: " << sharesText(fromFile);
    RecordProperty("shares",
                   "captured " + sharesText(fromCapture) + "; file " + sharesText(fromFile));
}

INSTANTIATE_TEST_SUITE_P(Volumes, CapturedLook, testing::Values(0.0, -12.0, -24.0),
                         [](const auto& info) {
                             return info.param == 0.0
                                        ? std::string("AtFullVolume")
                                        : "Down" + std::to_string(int(-info.param)) + "dB";
                         });
