// glowfield-render as a user runs it: a generated song (a second of silence, then a loud
// tone) into PNG frames and into video files, read back as pixels and streams.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <dirent.h>
#include <string>
#include <vector>

#include "tests/player/named_pipe.h"
#include "tests/player/sound_files.h"
#include "tests/render/render_fixtures.h"
#include "tests/support/child_process.h"

extern "C" {
#include <libavutil/log.h>
}

namespace {

// 1 s of silence and 3.51 s of tone: 4.51 s, which no frame rate used here divides.
constexpr double SILENCE = 1.0;
constexpr double LENGTH = 4.51;

const std::string program = std::string(GLOWFIELD_BUILD_DIR) + "/glowfield-render";

// The programs of this test share an arena of their own, removed after each: nobody else
// uses it.
std::string arenaName() { return "glowfield-render-test-" + std::to_string(getpid()); }
void removeArena() { shm_unlink(("/" + arenaName()).c_str()); }

struct RenderRun {
    int status;
    std::string out, err;
};

RenderRun render(const std::vector<std::string>& args, int timeoutMs = 60000,
                 std::vector<std::string> env = {}) {
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), args.begin(), args.end());
    env.push_back("HOSTED_ARENA=" + arenaName());
    ChildProcess child = startChild(argv, env);
    int status = waitChild(child, timeoutMs);
    removeArena();
    return {status, child.out, child.err};
}

// The frame count: the song's length times the frame rate, rounded up to a whole frame.
int64_t expectedFrames(double seconds, int fps) {
    return (static_cast<int64_t>(std::llround(seconds * SONG_RATE)) * fps + SONG_RATE - 1) /
           SONG_RATE;
}

int countFiles(const ScratchDir& dir, const std::string& pattern, int upTo) {
    int n = 0;
    char name[256];
    for (int i = 1; i <= upTo; ++i) {
        std::snprintf(name, sizeof name, pattern.c_str(), i);
        if (access(dir.file(name).c_str(), F_OK) == 0) n = i;
    }
    return n;
}

// The names in the directory, "." and ".." left out.
std::vector<std::string> namesIn(const ScratchDir& dir) {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.path.c_str())) {
        while (dirent* e = readdir(d))
            if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, ".."))
                names.push_back(e->d_name);
        closedir(d);
    }
    return names;
}

// The size of the largest file in the directory whose name holds `part`.
off_t largestWith(const ScratchDir& dir, const std::string& part) {
    off_t largest = -1;
    struct stat st;
    for (const std::string& name : namesIn(dir))
        if (name.find(part) != std::string::npos && stat(dir.file(name).c_str(), &st) == 0)
            largest = std::max(largest, st.st_size);
    return largest;
}

std::string frameFile(const ScratchDir& dir, int number) {
    char name[64];
    std::snprintf(name, sizeof name, "f%04d.png", number);
    return dir.file(name);
}

class RenderTest : public ::testing::Test {
protected:
    ScratchDir dir;
    std::string song;
    void SetUp() override {
        song = dir.file("song.wav");
        ASSERT_TRUE(writeSilenceThenTone(song, SILENCE, LENGTH));
    }
};

TEST_F(RenderTest, PngFramesCountTheSongAndShowQuietThenLoud) {
    // Without its picture the picture layer is plain grey, so only the landscape has colour.
    RenderRun r = render({song, "-o", dir.file("f%04d.png"), "-w", "160", "-h", "120", "--picture",
                          dir.file("none.png")});
    ASSERT_EQ(r.status, 0) << r.err;
    const int frames = static_cast<int>(expectedFrames(LENGTH, 15));
    ASSERT_EQ(frames, 68);  // 67.65, rounded up
    EXPECT_EQ(countFiles(dir, "f%04d.png", frames + 5), frames);

    // Frames 1 to 15 show 0 to 0.93 s: silence, the quiet colour alone (from the tenth on the
    // front rows have come into view).
    for (int n = 1; n <= 15; ++n) {
        RgbImage image;
        ASSERT_TRUE(readPng(frameFile(dir, n), image)) << n;
        ASSERT_EQ(image.width, 160);
        ASSERT_EQ(image.height, 120);
        ColourCount c = countColours(image);
        if (n >= 10) {
            EXPECT_GT(c.quiet, 0) << "frame " << n;
        }
        EXPECT_EQ(c.loud + c.middle + c.other, 0) << "frame " << n;
    }
    // From 1.07 s on every block is loud; 50 frames later the last quiet row has scrolled off.
    for (int n = 17; n <= frames; ++n) {
        RgbImage image;
        ASSERT_TRUE(readPng(frameFile(dir, n), image)) << n;
        ColourCount c = countColours(image);
        EXPECT_GT(c.loud, 0) << "frame " << n;
        if (n >= 66) {
            EXPECT_EQ(c.quiet + c.middle + c.other, 0) << "frame " << n;
        }
    }
}

TEST_F(RenderTest, ColourOptionsPaintAsTheToolTypesDo) {
    // The quiet places green, the clear colour dark blue; hard edges, so that every pixel
    // shows one of the colours and none a mix.
    RenderRun r = render({song, "-o", dir.file("c%d.png"), "-w", "160", "-h", "120", "--duration",
                          "1", "--picture", dir.file("none.png"), "--green1", "255", "--blue1", "0",
                          "-b", "64", "--antialias", "1"});
    ASSERT_EQ(r.status, 0) << r.err;
    RgbImage image;
    ASSERT_TRUE(readPng(dir.file("c15.png"), image));
    int green = 0, other = 0;
    for (size_t i = 0; i < image.rgb.size(); i += 3) {
        int red = image.rgb[i], g = image.rgb[i + 1], blue = image.rgb[i + 2];
        if (red == 0 && g == 0 && blue == 64) continue;  // the clear colour
        if (red == 0 && g == 0 && blue == 0) continue;   // rows the sound has not reached yet
        if (red == 242 && g == 242) continue;            // the picture layer without its picture
        if (red < 8 && g > blue) green++;                // green, shaded towards black at its edges
        else other++;
    }
    EXPECT_GT(green, 0);
    EXPECT_EQ(other, 0);
    EXPECT_EQ(image.rgb[0], 0);  // the top left corner shows the clear colour
    EXPECT_EQ(image.rgb[2], 64);
}

// Other frame rates against the 15 a second of live: a frame at the moment of a step is that
// step's picture, to the byte; every frame between shows the landscape on its way, so it
// differs from both its neighbours.
struct RateCase {
    const char* fps;
    int rate, divisor;  // the rate asked for, in lowest terms
    int64_t frames;     // 4.51 s of song, rounded up to whole frames
};

const RateCase rateCases[] = {
    {"60", 60, 1, 271},
    {"25", 25, 1, 113},           // judders 2-2-1 when it repeats live pictures
    {"29.97", 30000, 1001, 136},  // 30000/1001
    {"24000/1001", 24000, 1001, 109},
};

TEST_F(RenderTest, OtherFrameRatesDrawTheLandscapeBetweenTheSteps) {
    RenderRun live = render({song, "-o", dir.file("live%d.png"), "-w", "64", "-h", "48"});
    ASSERT_EQ(live.status, 0) << live.err;
    for (const RateCase& c : rateCases) {
        const std::string pattern = std::string("r") + std::to_string(c.rate) + "_%d.png";
        RenderRun run = render(
            {song, "-o", dir.file(pattern), "-w", "64", "-h", "48", "--fps", c.fps});
        ASSERT_EQ(run.status, 0) << c.fps << ": " << run.err;
        ASSERT_EQ(countFiles(dir, pattern, static_cast<int>(c.frames) + 5), c.frames) << c.fps;
        auto frame = [&](int64_t m) {
            char name[64];
            std::snprintf(name, sizeof name, pattern.c_str(), static_cast<int>(m + 1));
            return fileBytes(dir.file(name));
        };
        int onSteps = 0;
        for (int64_t m = 0; m < c.frames; ++m) {
            const int64_t steps = m * 15 * c.divisor;  // 15 t, times the rate
            if (steps % c.rate == 0) {
                ++onSteps;
                const std::string step = fileBytes(
                    dir.file("live" + std::to_string(steps / c.rate + 1) + ".png"));
                EXPECT_TRUE(frame(m) == step)
                    << c.fps << ": frame " << m << " is not step " << steps / c.rate;
            }
            if (m > 0) {
                EXPECT_FALSE(frame(m) == frame(m - 1))
                    << c.fps << ": frame " << m << " repeats the one before";
            }
        }
        EXPECT_EQ(onSteps, c.rate == 60 ? 68 : c.rate == 25 ? 23 : 1) << c.fps;
    }
}

TEST_F(RenderTest, VideoAtOtherFrameRatesDecodesAndLastsTheSong) {
    for (const char* extension : {".mp4", ".webm"}) {
        for (const char* fps : {"25", "30000/1001"}) {
            const std::string out = dir.file(std::string("fast") + extension);
            RenderRun r = render({song, "-o", out, "-w", "96", "-h", "72", "--fps", fps});
            ASSERT_EQ(r.status, 0) << r.err;
            std::vector<DecodedFrame> frames;
            ASSERT_TRUE(decodeVideo(out, frames)) << extension << " " << fps;
            const double rate = std::string(fps) == "25" ? 25.0 : 30000.0 / 1001.0;
            EXPECT_EQ(static_cast<int64_t>(frames.size()),
                      static_cast<int64_t>(std::ceil(LENGTH * rate)))
                << extension << " " << fps;
            // Each frame lasts 1 / rate (WebM keeps times in milliseconds).
            EXPECT_NEAR(probeVideo(out).video.seconds, static_cast<double>(frames.size()) / rate,
                        0.01)
                << extension << " " << fps;
        }
    }
}

// What FFmpeg's libraries say at error level while a video is decoded: `ffmpeg -v error`
// would print these.
std::vector<std::string>* decoderErrors = nullptr;

void keepDecoderError(void*, int level, const char* format, va_list args) {
    if (level > AV_LOG_ERROR || !decoderErrors) return;
    char line[1024];
    std::vsnprintf(line, sizeof line, format, args);
    decoderErrors->push_back(line);
}

bool decodeVideoSayingErrors(const std::string& path, std::vector<DecodedFrame>& frames,
                             std::vector<std::string>& errors) {
    errors.clear();
    decoderErrors = &errors;
    av_log_set_callback(keepDecoderError);
    bool clean = decodeVideo(path, frames);
    av_log_set_callback(av_log_default_callback);
    decoderErrors = nullptr;
    return clean;
}

TEST_F(RenderTest, H264BeyondTheSecondKeyPictureDecodesWithoutAFault) {
    // Longer than one key-picture interval (ten seconds) at more than 15 frames a second: the
    // encoder's pictures past the second key picture decode without a fault.
    const std::string longSong = dir.file("long.wav"), out = dir.file("long.mp4");
    ASSERT_TRUE(writeSilenceThenTone(longSong, SILENCE, 11.0));
    RenderRun r = render({longSong, "-o", out, "-w", "64", "-h", "48", "--fps", "30"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<DecodedFrame> frames;
    std::vector<std::string> errors;
    EXPECT_TRUE(decodeVideoSayingErrors(out, frames, errors));
    EXPECT_TRUE(errors.empty()) << errors.size() << " errors, the first: " << errors.front();
    EXPECT_EQ(static_cast<int64_t>(frames.size()), expectedFrames(11.0, 30));
}

TEST_F(RenderTest, Mp4HoldsTheSongsPicturesAndSoundInStep) {
    const std::string out = dir.file("song.mp4");
    RenderRun r = render({song, "-o", out, "-w", "160", "-h", "120"});
    ASSERT_EQ(r.status, 0) << r.err;
    VideoFacts facts = probeVideo(out);
    ASSERT_TRUE(facts.opened);
    ASSERT_TRUE(facts.video.present);
    ASSERT_TRUE(facts.audio.present);
    EXPECT_EQ(facts.video.codec, "h264");
    EXPECT_EQ(facts.audio.codec, "aac");
    EXPECT_EQ(facts.audio.sampleRate, SONG_RATE);
    EXPECT_EQ(facts.video.packets, expectedFrames(LENGTH, 15));
    const double frame = 1.0 / 15;
    EXPECT_NEAR(facts.video.seconds, LENGTH, frame);
    EXPECT_NEAR(facts.audio.seconds, LENGTH, frame);
    EXPECT_NEAR(facts.video.seconds, facts.audio.seconds, frame);

    // The colours survive the encoding: blue in the silence, red once the tone has filled
    // the landscape.
    int blue = 0, red = 0;
    ASSERT_TRUE(chromaOfFrame(out, 5, blue, red));
    EXPECT_GT(blue, 0);
    EXPECT_EQ(red, 0);
    ASSERT_TRUE(chromaOfFrame(out, 66, blue, red));
    EXPECT_EQ(blue, 0);
    EXPECT_GT(red, 0);
}

TEST_F(RenderTest, WebmHoldsVp9AndOpus) {
    const std::string out = dir.file("song.webm");
    RenderRun r = render({song, "-o", out, "-w", "160", "-h", "120", "--duration", "2"});
    ASSERT_EQ(r.status, 0) << r.err;
    VideoFacts facts = probeVideo(out);
    ASSERT_TRUE(facts.opened);
    EXPECT_EQ(facts.video.codec, "vp9");
    EXPECT_EQ(facts.audio.codec, "opus");
    EXPECT_EQ(facts.video.packets, 30);
    // Opus's own lead-in may lengthen the last packet's end by a few milliseconds.
    EXPECT_NEAR(facts.video.seconds, facts.audio.seconds, 1.0 / 15);
}

TEST_F(RenderTest, TwoRendersGiveTheSameFrames) {
    ASSERT_EQ(render({song, "-o", dir.file("x%d.png"), "-w", "96", "-h", "72"}).status, 0);
    ASSERT_EQ(render({song, "-o", dir.file("y%d.png"), "-w", "96", "-h", "72"}).status, 0);
    const int frames = static_cast<int>(expectedFrames(LENGTH, 15));
    for (int n = 1; n <= frames; ++n) {
        std::string first = fileBytes(dir.file("x" + std::to_string(n) + ".png"));
        ASSERT_FALSE(first.empty()) << n;
        EXPECT_TRUE(first == fileBytes(dir.file("y" + std::to_string(n) + ".png"))) << n;
    }
    // The video files too, byte for byte.
    for (const char* extension : {".mp4", ".webm"}) {
        const std::string x = dir.file(std::string("x") + extension),
                          y = dir.file(std::string("y") + extension);
        ASSERT_EQ(render({song, "-o", x, "-w", "96", "-h", "72"}).status, 0);
        ASSERT_EQ(render({song, "-o", y, "-w", "96", "-h", "72"}).status, 0);
        EXPECT_TRUE(fileBytes(x) == fileBytes(y)) << extension;
    }
}

TEST_F(RenderTest, PartOfTheSongShowsWhatTheWholeShowsThere) {
    ASSERT_EQ(
        render({song, "-o", dir.file("w%d.png"), "-w", "96", "-h", "72", "--fps", "30"}).status, 0);
    // 3.5 s in: further than the player's ring of frames reaches back, so the history is
    // read anew from the start; and half way between two steps.
    RenderRun part = render({song, "-o", dir.file("p%d.png"), "-w", "96", "-h", "72", "--fps", "30",
                             "--start", "3.5", "--duration", "0.5"});
    ASSERT_EQ(part.status, 0) << part.err;
    ASSERT_EQ(countFiles(dir, "p%d.png", 40), 15);
    // The landscape's history and the spin are the song's up to there: frame n of the part
    // is frame 105 + n of the whole.
    for (int n = 1; n <= 15; ++n)
        EXPECT_TRUE(fileBytes(dir.file("p" + std::to_string(n) + ".png")) ==
                    fileBytes(dir.file("w" + std::to_string(105 + n) + ".png")))
            << n;
}

// The mean difference of two RGB pictures' levels, the second box-filtered down by `k`.
double meanDifferenceFrom(const RgbImage& small, const RgbImage& big, int k) {
    if (small.width * k != big.width || small.height * k != big.height) return 1e9;
    double sum = 0;
    for (int y = 0; y < small.height; ++y)
        for (int x = 0; x < small.width; ++x)
            for (int c = 0; c < 3; ++c) {
                int box = 0;
                for (int j = 0; j < k; ++j)
                    for (int i = 0; i < k; ++i)
                        box +=
                            big.rgb[(static_cast<size_t>(y * k + j) * big.width + x * k + i) * 3 +
                                    c];
                const int reference = (box + k * k / 2) / (k * k);
                sum += std::abs(small.rgb[(static_cast<size_t>(y) * small.width + x) * 3 + c] -
                                reference);
            }
    return sum / (3.0 * small.width * small.height);
}

TEST_F(RenderTest, VideosHaveSmoothEdgesByDefault) {
    // The same moment at 160x120 by default, with 4 and 1 samples a pixel, and hard-edged at
    // four times the size: the reference, filtered down.
    const std::vector<std::string> moment = {"--start", "3", "--duration", "0.1"};
    auto run = [&](const std::string& prefix, std::vector<std::string> args) {
        args.insert(args.begin(), {song, "-o", dir.file(prefix + "%d.png")});
        args.insert(args.end(), moment.begin(), moment.end());
        RenderRun r = render(args);
        EXPECT_EQ(r.status, 0) << prefix << ": " << r.err;
    };
    run("default", {"-w", "160", "-h", "120"});
    run("four", {"-w", "160", "-h", "120", "--antialias", "4"});
    run("two", {"-w", "160", "-h", "120", "--antialias", "2"});
    run("hard", {"-w", "160", "-h", "120", "--antialias", "1"});
    run("big", {"-w", "640", "-h", "480", "--antialias", "1"});
    EXPECT_TRUE(fileBytes(dir.file("default2.png")) == fileBytes(dir.file("four2.png")));
    RgbImage hard, two, four, big;
    ASSERT_TRUE(readPng(dir.file("hard2.png"), hard) && readPng(dir.file("two2.png"), two) &&
                readPng(dir.file("four2.png"), four) && readPng(dir.file("big2.png"), big));
    const double hardDifference = meanDifferenceFrom(hard, big, 4);
    EXPECT_GT(hardDifference, 0.2);  // the frame has edges to smooth
    EXPECT_LT(meanDifferenceFrom(two, big, 4), hardDifference * 0.85);
    EXPECT_LT(meanDifferenceFrom(four, big, 4), hardDifference * 0.6);
    EXPECT_EQ(render({song, "-o", dir.file("x%d.png"), "--antialias", "3"}).status, 2);
}

TEST_F(RenderTest, EachFailureSaysWhatAndEndsNonZero) {
    writeBytes(dir.file("text.wav"), {'n', 'o', 't', ' ', 's', 'o', 'u', 'n', 'd', '\n'});
    struct Case {
        const char* what;
        std::vector<std::string> args;
        int status;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"missing song",
         {dir.file("absent.wav"), "-o", dir.file("o.mp4")},
         1,
         "cannot play \"" + dir.file("absent.wav")},
        {"not a song",
         {dir.file("text.wav"), "-o", dir.file("o.mp4")},
         1,
         "cannot play \"" + dir.file("text.wav")},
        {"unwritable video",
         {song, "-o", dir.file("no/such/o.mp4")},
         1,
         "cannot write \"" + dir.file("no/such/o.mp4")},
        {"unwritable frames",
         {song, "-o", dir.file("no/f%d.png")},
         1,
         "cannot write \"" + dir.file("no/f1.png")},
        {"unknown extension",
         {song, "-o", dir.file("o.avi")},
         2,
         "cannot tell what to write from the name"},
        {"frames not png", {song, "-o", dir.file("f%d.jpg")}, 2, "numbered frames are PNG files"},
        {"odd video size", {song, "-o", dir.file("o.mp4"), "-w", "641"}, 2, "even numbers"},
        {"start past the end",
         {song, "-o", dir.file("o.mp4"), "--start", "9"},
         1,
         "--start is past its end"},
        {"bad number",
         {song, "-o", dir.file("o.mp4"), "--red3", "300"},
         2,
         "--red3 300: a colour value is 0 to 255"},
    };
    for (const Case& c : cases) {
        RenderRun r = render(c.args);
        EXPECT_EQ(r.status, c.status) << c.what << ": " << r.err;
        EXPECT_EQ(r.err.rfind("glowfield-render: ", 0), 0u) << c.what << ": " << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.what << ": " << r.err;
    }
    struct stat st;
    EXPECT_NE(stat(dir.file("o.mp4").c_str(), &st), 0) << "a failed render leaves no video behind";
}

TEST_F(RenderTest, AnUnreadablePictureIsLeftOutAndTheRenderGoesOn) {
    const std::string picture = dir.file("broken.png");
    writeBytes(picture, {'n', 'o', 'p', 'e'});
    RenderRun r = render(
        {song, "-o", dir.file("f%d.png"), "-w", "64", "-h", "48", "--picture", picture});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("glowfield-render: the picture \"" + picture +
                         "\" cannot be read: rendering without it"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(countFiles(dir, "f%d.png", 80), expectedFrames(LENGTH, 15));
}

TEST_F(RenderTest, ABreakFinishesAPlayableFileOfWhatWasRendered) {
    // Ten minutes, so the render is still under way when the break comes.
    const std::string longSong = dir.file("long.wav");
    ASSERT_TRUE(writeSilenceThenTone(longSong, 1.0, 600.0, 8000));
    struct Case {
        int signal, status;
        const char* verdict;
    };
    for (const Case c :
         {Case{SIGINT, 130, "stopped by Ctrl-C"}, Case{SIGTERM, 143, "stopped by SIGTERM"}}) {
        SCOPED_TRACE(c.verdict);
        const std::string name = "stopped" + std::to_string(c.signal) + ".mp4";
        const std::string out = dir.file(name);
        ChildProcess child = startChild({program, longSong, "-o", out, "-w", "160", "-h", "120"},
                                        {"HOSTED_ARENA=" + arenaName()});
        // Wait until encoded pictures reach the file, which keeps a name of its own meanwhile.
        for (int i = 0; i < 400 && largestWith(dir, name) < 20000; ++i) usleep(25000);
        ASSERT_GE(largestWith(dir, name), 20000) << "the render wrote nothing";
        struct stat st;
        EXPECT_NE(stat(out.c_str(), &st), 0) << "the video took its name before it was complete";
        kill(child.pid, c.signal);
        EXPECT_EQ(waitChild(child, 20000), c.status) << child.err;
        removeArena();
        EXPECT_NE(child.err.find(c.verdict), std::string::npos) << child.err;

        VideoFacts facts = probeVideo(out);
        ASSERT_TRUE(facts.opened) << "the stopped file does not open";
        ASSERT_TRUE(facts.video.present && facts.audio.present);
        EXPECT_GT(facts.video.packets, 0);
        EXPECT_LT(facts.video.seconds, 600.0);
        EXPECT_NEAR(facts.video.seconds, facts.audio.seconds, 1.0 / 15);
    }
    EXPECT_EQ(namesIn(dir).size(), 4u) << "the songs and the two videos, nothing else";
}

TEST_F(RenderTest, ASongThroughAPipeRendersAndABreakEndsEveryWaitOnIt) {
    // 3 s at 8 kHz: more than the decoder may skip through at the opening, so a writer that
    // stalls after 1.25 s leaves the render waiting among the frames.
    const std::string piped = dir.file("piped.wav");
    ASSERT_TRUE(writeSilenceThenTone(piped, 1.0, 3.0, 8000));
    const std::string whole = fileBytes(piped), part = whole.substr(0, 44 + 10000 * 4);
    enum Writer { NO_WRITER, STALLS, WHOLE_SONG };
    const struct {
        const char* what;
        Writer writer;
        int signal, status;
        std::vector<std::string> inStderr;
    } cases[] = {
        {"no writer",
         NO_WRITER,
         SIGTERM,
         143,
         {"waiting for a writer on PIPE", "stopped by SIGTERM while waiting for a writer on PIPE"}},
        {"a writer that stalls", STALLS, SIGINT, 130, {"stopped by Ctrl-C", "holds the first"}},
        {"the whole song", WHOLE_SONG, 0, 0, {"wrote"}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        NamedPipe pipe;
        ASSERT_TRUE(makeNamedPipe(pipe, dir.file("p" + std::to_string(n) + ".wav")));
        const std::string out = dir.file("piped" + std::to_string(n++) + ".mp4");
        auto named = [&](std::string text) {
            for (size_t at; (at = text.find("PIPE")) != std::string::npos;)
                text.replace(at, 4, pipe.path);
            return text;
        };
        ChildProcess child = startChild({program, pipe.path, "-o", out, "-w", "64", "-h", "48"},
                                        {"HOSTED_ARENA=" + arenaName()});
        if (c.writer == NO_WRITER) {
            EXPECT_TRUE(waitForErrorOutput(child, named("waiting for a writer on PIPE"), 10000))
                << child.err;
        } else {
            ASSERT_TRUE(openPipeWriter(pipe, 10000));
            ASSERT_TRUE(writeToPipe(pipe, part));
            ASSERT_TRUE(waitsOnAPipe(child.pid, 10000)) << child.err;  // it has taken them
            if (c.writer == WHOLE_SONG) {
                ASSERT_TRUE(writeToPipe(pipe, whole.substr(part.size())));
                closePipeWriter(pipe);
            }
        }
        if (c.signal) kill(child.pid, c.signal);
        EXPECT_EQ(waitChild(child, 20000), c.status) << child.err;
        removeArena();
        for (const std::string& text : c.inStderr)
            EXPECT_NE(child.err.find(named(text)), std::string::npos) << named(text) << "\n"
                                                                      << child.err;
        VideoFacts facts = probeVideo(out);
        if (c.writer == NO_WRITER) {
            EXPECT_FALSE(facts.opened) << "nothing to render, nothing written";
        } else {
            ASSERT_TRUE(facts.opened) << "the video does not open";
            EXPECT_GT(facts.video.packets, 0);
            // The whole song, or what had come before the writer stalled.
            if (c.writer == WHOLE_SONG) {
                EXPECT_EQ(facts.video.packets, 45);
            } else {
                EXPECT_LE(facts.video.seconds, 1.25 + 1.0 / 15);
            }
        }
    }
}

// A render that fails half-way (the GL component refuses the 30th picture) leaves the file
// that was there as it was, whole frames only, and nothing of its own besides.
TEST_F(RenderTest, AFailedRenderSpoilsNothingAndLeavesNothingBehind) {
    const std::vector<std::string> failing = {"HOSTED_FAIL=BindGLContextToBitMap:30"};
    const std::string video = dir.file("o.mp4");
    writeBytes(video, {'o', 'l', 'd'});
    RenderRun r = render({song, "-o", video, "-w", "64", "-h", "48"}, 60000, failing);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("\"" + video + "\" is not written"), std::string::npos) << r.err;
    EXPECT_EQ(fileBytes(video), "old");

    r = render({song, "-o", dir.file("f%04d.png"), "-w", "64", "-h", "48"}, 60000, failing);
    EXPECT_EQ(r.status, 1) << r.err;
    const int written = countFiles(dir, "f%04d.png", 80);
    EXPECT_GT(written, 10);
    EXPECT_LT(written, expectedFrames(LENGTH, 15));
    EXPECT_NE(r.err.find("the frames \"" + frameFile(dir, 1) + "\" to \"" +
                         frameFile(dir, written) + "\" are complete"),
              std::string::npos)
        << r.err;
    for (int i = 1; i <= written; ++i) {
        RgbImage image;
        EXPECT_TRUE(readPng(frameFile(dir, i), image)) << "frame " << i;
    }
    EXPECT_EQ(namesIn(dir).size(), static_cast<size_t>(written) + 2)
        << "the song, the old video and the frames";
}

TEST(RenderCommandLine, HelpAndVersion) {
    RenderRun help = render({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("Usage: glowfield-render SONG... -o OUT"), std::string::npos);
    EXPECT_NE(help.out.find("Ctrl-C stops at once"), std::string::npos);
    RenderRun version = render({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("glowfield-render ", 0), 0u) << version.out;
}

}  // namespace
