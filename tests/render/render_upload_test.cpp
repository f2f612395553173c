// glowfield-render as someone who uploads videos uses it: the quality settings, fades on the
// picture and the sound, the song's embedded cover behind the landscape, and an album of
// songs in one command. Songs and pictures are made by the test (the cover is embedded with
// ffmpeg's program).
#include <gtest/gtest.h>
#include <png.h>
#include <sndfile.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

#include "tests/player/sound_files.h"
#include "tests/render/render_fixtures.h"
#include "tests/support/child_process.h"

namespace {

const std::string program = std::string(GLOWFIELD_BUILD_DIR) + "/glowfield-render";

std::string arenaName() { return "glowfield-upload-test-" + std::to_string(getpid()); }

struct Outcome {
    int status;
    std::string err;
};

Outcome run(std::vector<std::string> argv, int timeoutMs = 90000) {
    ChildProcess child = startChild(argv, {"HOSTED_ARENA=" + arenaName()});
    int status = waitChild(child, timeoutMs);
    shm_unlink(("/" + arenaName()).c_str());
    return {status, child.err};
}

Outcome render(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), args.begin(), args.end());
    return run(argv);
}

// A picture of one colour, as a PNG file.
bool writeColourPng(const std::string& path, int width, int height, uint8_t r, uint8_t g,
                    uint8_t b) {
    std::vector<uint8_t> rgb;
    for (int i = 0; i < width * height; ++i) rgb.insert(rgb.end(), {r, g, b});
    png_image png = {};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(width);
    png.height = static_cast<png_uint_32>(height);
    png.format = PNG_FORMAT_RGB;
    return png_image_write_to_file(&png, path.c_str(), 0, rgb.data(), width * 3, nullptr);
}

// Pixels within 12 of (r, g, b) on every channel.
int pixelsNear(const RgbImage& image, int r, int g, int b) {
    int n = 0;
    for (size_t i = 0; i + 2 < image.rgb.size(); i += 3)
        if (std::abs(image.rgb[i] - r) <= 12 && std::abs(image.rgb[i + 1] - g) <= 12 &&
            std::abs(image.rgb[i + 2] - b) <= 12)
            n++;
    return n;
}

int brightest(const RgbImage& image) {
    int high = 0;
    for (uint8_t v : image.rgb) high = std::max<int>(high, v);
    return high;
}

// The video stream's bits a second: its packets' bytes over its length.
double videoBitRate(const std::string& path) {
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return -1;
    avformat_find_stream_info(format, nullptr);
    const int stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    int64_t bytes = 0;
    double end = 0;
    AVPacket* packet = av_packet_alloc();
    while (stream >= 0 && av_read_frame(format, packet) >= 0) {
        if (packet->stream_index == stream) {
            bytes += packet->size;
            end = std::max(end, (packet->pts + packet->duration) *
                                    av_q2d(format->streams[stream]->time_base));
        }
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    avformat_close_input(&format);
    return end > 0 ? bytes * 8 / end : -1;
}

// The sound of a video, decoded by ffmpeg's program: the RMS of each tenth of a second.
std::vector<double> soundLevels(const ScratchDir& dir, const std::string& video) {
    const std::string wav = dir.file("decoded.wav");
    if (run({"/usr/bin/ffmpeg", "-loglevel", "error", "-y", "-i", video, "-ac", "1", wav}).status)
        return {};
    SF_INFO info = {};
    SNDFILE* f = sf_open(wav.c_str(), SFM_READ, &info);
    if (!f) return {};
    std::vector<short> samples(static_cast<size_t>(info.frames));
    sf_readf_short(f, samples.data(), info.frames);
    sf_close(f);
    std::vector<double> levels;
    const size_t tenth = static_cast<size_t>(info.samplerate / 10);
    for (size_t at = 0; at + tenth <= samples.size(); at += tenth) {
        double sum = 0;
        for (size_t i = at; i < at + tenth; ++i) sum += double(samples[i]) * samples[i];
        levels.push_back(std::sqrt(sum / tenth));
    }
    return levels;
}

class UploadTest : public ::testing::Test {
protected:
    ScratchDir dir;
    std::string song;  // three seconds of the loud tone
    void SetUp() override {
        song = dir.file("song.wav");
        ASSERT_TRUE(writeSilenceThenTone(song, 0.0, 3.0));
    }
};

TEST_F(UploadTest, QualitySettingsChangeTheBitRateAsTheySay) {
    struct Case {
        std::string name, ext;
        std::vector<std::string> args;
    };
    const std::vector<Case> cases = {
        {"crf15", "mp4", {"--crf", "15"}},
        {"crf35", "mp4", {"--crf", "35"}},
        {"low", "mp4", {"--bitrate", "300k"}},
        {"high", "mp4", {"--bitrate", "900k"}},
        {"vp9crf20", "webm", {"--crf", "20"}},
        {"vp9crf50", "webm", {"--crf", "50"}},
        {"vp9rate", "webm", {"--bitrate", "300k", "--preset", "medium"}},
    };
    std::map<std::string, double> rate;
    for (const Case& c : cases) {
        const std::string out = dir.file(c.name + "." + c.ext);
        std::vector<std::string> args = {song, "-o", out};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Outcome r = render(args);
        ASSERT_EQ(r.status, 0) << c.name << ": " << r.err;
        rate[c.name] = videoBitRate(out);
        ASSERT_GT(rate[c.name], 0) << c.name;
    }
    // A lower constant quality number keeps more. A bit rate is a target the encoder comes
    // near and does not pass by much (on pictures this plain VP9 stays well below it).
    EXPECT_GT(rate["crf15"], 2 * rate["crf35"]);
    EXPECT_GT(rate["vp9crf20"], 2 * rate["vp9crf50"]);
    EXPECT_NEAR(rate["low"], 300e3, 100e3);
    EXPECT_NEAR(rate["high"], 900e3, 300e3);
    EXPECT_GT(rate["vp9rate"], 0.5 * 300e3);
    EXPECT_LT(rate["vp9rate"], 1.35 * 300e3);

    // The two are one choice; a preset is one of x264's, a crf within the encoder's scale.
    for (const std::vector<std::string>& wrong :
         {std::vector<std::string>{"--crf", "20", "--bitrate", "2M"},
          {"--preset", "quick"},
          {"--crf", "55"},
          {"--bitrate", "lots"}}) {
        std::vector<std::string> args = {song, "-o", dir.file("wrong.mp4")};
        args.insert(args.end(), wrong.begin(), wrong.end());
        Outcome r = render(args);
        EXPECT_EQ(r.status, 2) << wrong[0] << " " << wrong[1];
        EXPECT_EQ(linesStartingWith(r.err, "glowfield-render: ").size(), 1u) << r.err;
    }
}

TEST_F(UploadTest, FadesDarkenTheEndsAndRampTheSound) {
    Outcome r = render({song, "-o", dir.file("f%02d.png"), "-w", "160", "-h", "120", "--fade-in",
                        "1", "--fade-out", "1"});
    ASSERT_EQ(r.status, 0) << r.err;
    // 45 frames: the first and the last black, the middle as bright as without fades.
    RgbImage first, middle, last;
    ASSERT_TRUE(readPng(dir.file("f01.png"), first));
    ASSERT_TRUE(readPng(dir.file("f23.png"), middle));
    ASSERT_TRUE(readPng(dir.file("f45.png"), last));
    EXPECT_FALSE(access(dir.file("f46.png").c_str(), F_OK) == 0);
    EXPECT_EQ(brightest(first), 0);
    EXPECT_EQ(brightest(last), 0);
    EXPECT_GT(countColours(middle).loud, 0);

    const std::string video = dir.file("faded.mkv");
    r = render({song, "-o", video, "--fade-in", "1", "--fade-out", "1"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<double> level = soundLevels(dir, video);
    ASSERT_GE(level.size(), 29u);
    const double full = level[15];  // 1.5 s: between the fades
    ASSERT_GT(full, 3000);
    // Up through the first second, down through the last, in proportion.
    EXPECT_LT(level[0], 0.15 * full);
    EXPECT_NEAR(level[5], 0.55 * full, 0.15 * full);
    EXPECT_GT(level[9], 0.8 * full);
    EXPECT_NEAR(level[24], 0.55 * full, 0.15 * full);
    EXPECT_LT(level[29], 0.15 * full);
}

TEST_F(UploadTest, TheSongsEmbeddedCoverIsTheBackground) {
    // A magenta cover in a FLAC; without a turning picture (the layer is then plain grey).
    const std::string cover = dir.file("cover.png"), flac = dir.file("covered.flac");
    ASSERT_TRUE(writeColourPng(cover, 64, 48, 255, 0, 255));
    ASSERT_EQ(run({"/usr/bin/ffmpeg", "-loglevel", "error", "-i", song, "-i", cover, "-map", "0",
                   "-map", "1", "-c:a", "flac", "-c:v", "copy", "-disposition:v", "attached_pic",
                   flac})
                  .status,
              0);
    const std::vector<std::string> small = {"-w",         "160", "-h",        "120",
                                            "--duration", "1",   "--picture", dir.file("none.png")};
    auto frame = [&](const std::string& name, std::vector<std::string> args, RgbImage& image) {
        args.insert(args.end(), small.begin(), small.end());
        Outcome r = render(args);
        EXPECT_EQ(r.status, 0) << r.err;
        return readPng(dir.file(name), image) ? std::string() : r.err;
    };
    RgbImage plain, covered, broken, asPicture;
    ASSERT_EQ(frame("p15.png", {song, "-o", dir.file("p%d.png")}, plain), "");
    ASSERT_EQ(frame("c15.png", {flac, "-o", dir.file("c%d.png")}, covered), "");
    // Dimmed, the cover fills what was the clear colour behind the landscape.
    const int area = 160 * 120;
    EXPECT_EQ(pixelsNear(plain, 102, 0, 102), 0);
    EXPECT_GT(pixelsNear(covered, 102, 0, 102), area / 4);
    EXPECT_LT(pixelsNear(covered, 0, 0, 0), pixelsNear(plain, 0, 0, 0) / 4);

    // As the turning picture: in full colour where the picture layer is, nothing behind.
    ASSERT_EQ(frame("t15.png", {flac, "-o", dir.file("t%d.png"), "--cover-as-picture"}, asPicture),
              "");
    EXPECT_EQ(pixelsNear(asPicture, 102, 0, 102), 0);
    EXPECT_GT(pixelsNear(asPicture, 242, 0, 242), 0);

    // A broken background: one line, and the render goes on without it.
    writeBytes(dir.file("broken.jpg"), {0xFF, 0xD8, 0xFF, 0xE0, 1, 2, 3});
    std::vector<std::string> args = {song, "-o", dir.file("b%d.png"), "--background",
                                     dir.file("broken.jpg")};
    args.insert(args.end(), small.begin(), small.end());
    Outcome r = render(args);
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<std::string> said = linesStartingWith(r.err, "glowfield-render: cannot read");
    ASSERT_EQ(said.size(), 1u) << r.err;
    EXPECT_NE(said[0].find("broken.jpg"), std::string::npos) << said[0];
    EXPECT_NE(said[0].find("rendering without it"), std::string::npos) << said[0];
    ASSERT_TRUE(readPng(dir.file("b15.png"), broken));
    EXPECT_EQ(broken.rgb, plain.rgb);
}

TEST_F(UploadTest, AnAlbumWithABrokenSongWritesTheOthers) {
    ASSERT_TRUE(writeSilenceThenTone(dir.file("one.wav"), 0.5, 1.5));
    writeBytes(dir.file("two.wav"), {'R', 'I', 'F', 'F', 9, 9, 9, 9, 'J', 'U', 'N', 'K'});
    ASSERT_TRUE(writeSilenceThenTone(dir.file("three.wav"), 0.2, 2.0));
    ASSERT_EQ(mkdir(dir.file("videos").c_str(), 0700), 0);
    Outcome r = render({dir.file("one.wav"), dir.file("two.wav"), dir.file("three.wav"), "-o",
                        dir.file("videos/%n.mp4"), "--jobs", "2", "-w", "160", "-h", "120"});
    EXPECT_EQ(r.status, 1) << r.err;
    // A line for each song written, one for the broken one, and the album's.
    EXPECT_EQ(linesStartingWith(r.err, "glowfield-render: wrote ").size(), 2u) << r.err;
    std::vector<std::string> failed = linesStartingWith(r.err, "glowfield-render: cannot");
    ASSERT_EQ(failed.size(), 1u) << r.err;
    EXPECT_NE(failed[0].find("two.wav"), std::string::npos) << failed[0];
    EXPECT_EQ(linesStartingWith(r.err, "glowfield-render: 2 of 3 songs written").size(), 1u)
        << r.err;
    VideoFacts one = probeVideo(dir.file("videos/one.mp4"));
    VideoFacts three = probeVideo(dir.file("videos/three.mp4"));
    ASSERT_TRUE(one.opened && three.opened) << r.err;
    EXPECT_NEAR(one.audio.seconds, 1.5, 0.05);
    EXPECT_NEAR(three.audio.seconds, 2.0, 0.05);
    EXPECT_NE(access(dir.file("videos/two.mp4").c_str(), F_OK), 0);

    // Several songs need a name for each.
    r = render({dir.file("one.wav"), dir.file("three.wav"), "-o", dir.file("both.mp4")});
    EXPECT_EQ(r.status, 2);
}

}  // namespace
