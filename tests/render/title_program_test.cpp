// glowfield-render's title and framing as a user meets them: songs tagged by the test (FLAC
// with Vorbis comments, MP3 with ID3) show their title and artist in the text's place and
// nowhere else; --no-text, and a song without tags, give the plain frame; a 9:16 video keeps
// the whole landscape and the picture inside its frame.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "render/title_layout.h"
#include "tests/player/sound_files.h"
#include "tests/render/render_fixtures.h"
#include "tests/support/child_process.h"

namespace {

const std::string program = std::string(GLOWFIELD_BUILD_DIR) + "/glowfield-render";

std::string arenaName() { return "glowfield-title-test-" + std::to_string(getpid()); }

int render(const std::vector<std::string>& args, std::string* err = nullptr) {
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), args.begin(), args.end());
    ChildProcess child = startChild(argv, {"HOSTED_ARENA=" + arenaName()});
    const int status = waitChild(child, 120000);
    shm_unlink(("/" + arenaName()).c_str());
    if (err) *err = child.err;
    return status;
}

// Three seconds of a loud square wave in `format`, with the tags given (none when empty).
bool writeSong(const std::string& path, int format, const char* title, const char* artist) {
    SF_INFO info = {};
    info.samplerate = SONG_RATE;
    info.channels = 2;
    info.format = format;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f) return false;
    if (*title) sf_set_string(f, SF_STR_TITLE, title);
    if (*artist) sf_set_string(f, SF_STR_ARTIST, artist);
    std::vector<int16_t> data(3 * SONG_RATE * 2);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<int16_t>((i / 100) % 2 ? 8000 : -8000);
    const sf_count_t n = sf_writef_short(f, data.data(), 3 * SONG_RATE);
    sf_close(f);
    return n == 3 * SONG_RATE;
}

// Frame 31 of a render of `song` at 640 x 480 (2 s in: the text fully faded in).
RgbImage frameOf(const ScratchDir& dir, const std::string& song, const std::string& name,
                 std::vector<std::string> options = {}) {
    std::vector<std::string> args = {song, "-o", dir.file(name + "%d.png"), "--duration", "2.1"};
    args.insert(args.end(), options.begin(), options.end());
    std::string err;
    EXPECT_EQ(render(args, &err), 0) << err;
    RgbImage image;
    EXPECT_TRUE(readPng(dir.file(name + "31.png"), image)) << name;
    return image;
}

// Pixels that differ inside the layout's text box and outside it.
struct Difference {
    int inside = 0, outside = 0;
};

Difference differenceOf(const RgbImage& a, const RgbImage& b) {
    Difference d;
    const TitleLayout box = layoutTitle(a.width, a.height);
    // The shadow reaches a little past the box's edges.
    const int slack = box.titleSize / 5;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            const size_t i = (static_cast<size_t>(y) * a.width + x) * 3;
            if (a.rgb[i] == b.rgb[i] && a.rgb[i + 1] == b.rgb[i + 1] &&
                a.rgb[i + 2] == b.rgb[i + 2])
                continue;
            const bool inBox = x >= box.left - slack && x < box.left + box.maxWidth + slack &&
                               y >= box.top - slack && y < box.top + box.maxHeight + slack;
            ++(inBox ? d.inside : d.outside);
        }
    return d;
}

TEST(RenderTitle, TagsOfFlacAndMp3ShowInTheTextsPlaceAndNowhereElse) {
    ScratchDir dir;
    const std::string plain = dir.file("plain.wav"), flac = dir.file("tagged.flac"),
                      mp3 = dir.file("tagged.mp3");
    ASSERT_TRUE(writeSong(plain, SF_FORMAT_WAV | SF_FORMAT_PCM_16, "", ""));
    ASSERT_TRUE(
        writeSong(flac, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, "Night Flight", "The Quiet Fields"));
    ASSERT_TRUE(writeSong(mp3, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, "Night Flight",
                          "The Quiet Fields"));
    // No tags and none given: no text, the same frame as --no-text.
    const RgbImage untagged = frameOf(dir, plain, "plain");
    const RgbImage none = frameOf(dir, plain, "none", {"--no-text"});
    EXPECT_EQ(untagged.rgb, none.rgb);
    // FLAC's samples are the WAV's to the bit: its frame without text is the plain frame.
    const RgbImage flacPlain = frameOf(dir, flac, "flacplain", {"--no-text"});
    EXPECT_EQ(flacPlain.rgb, untagged.rgb);
    const Difference flacText = differenceOf(frameOf(dir, flac, "flac"), flacPlain);
    EXPECT_GT(flacText.inside, 500);
    EXPECT_EQ(flacText.outside, 0);
    // The MP3's sound is not the WAV's: its own frame without text is the reference.
    const RgbImage mp3Plain = frameOf(dir, mp3, "mp3plain", {"--no-text"});
    const Difference mp3Text = differenceOf(frameOf(dir, mp3, "mp3"), mp3Plain);
    EXPECT_GT(mp3Text.inside, 500);
    EXPECT_EQ(mp3Text.outside, 0);
    // What is given goes before the tags: another title draws other pixels.
    const RgbImage given = frameOf(dir, flac, "given",
                                   {"--title", "Другая песня", "--artist", "Ψ"});
    EXPECT_NE(given.rgb, frameOf(dir, flac, "flac2").rgb);
    EXPECT_GT(differenceOf(given, flacPlain).inside, 300);
    EXPECT_EQ(differenceOf(given, flacPlain).outside, 0);
}

TEST(RenderTitle, TheTextFadesIn) {
    ScratchDir dir;
    const std::string song = dir.file("song.wav");
    ASSERT_TRUE(writeSong(song, SF_FORMAT_WAV | SF_FORMAT_PCM_16, "", ""));
    ASSERT_EQ(render({song, "-o", dir.file("t%d.png"), "--duration", "2.1", "--title",
                      "Night Flight"}),
              0);
    ASSERT_EQ(render({song, "-o", dir.file("p%d.png"), "--duration", "2.1"}), 0);
    std::vector<int> changed;
    for (int frame : {1, 12, 31}) {
        RgbImage text, plain;
        ASSERT_TRUE(readPng(dir.file("t" + std::to_string(frame) + ".png"), text));
        ASSERT_TRUE(readPng(dir.file("p" + std::to_string(frame) + ".png"), plain));
        int brighter = 0;
        for (size_t i = 0; i < text.rgb.size(); ++i) brighter += text.rgb[i] > plain.rgb[i] + 8;
        changed.push_back(brighter);
    }
    EXPECT_EQ(changed[0], 0) << "the first frame shows no text";
    EXPECT_GT(changed[1], 0);
    EXPECT_GT(changed[2], changed[1]) << "the text grows brighter";
}

TEST(RenderFraming, ATallVideoKeepsTheWholeLandscapeAndThePictureInside) {
    ScratchDir dir;
    const std::string song = dir.file("song.wav");
    ASSERT_TRUE(writeSilenceThenTone(song, 0.3, 4.5));
    // Late in the song, so that every row of the landscape has been drawn and it has turned.
    std::string err;
    ASSERT_EQ(render({song, "-o", dir.file("f%d.png"), "-w", "1080", "-h", "1920", "--no-text",
                      "--start", "3.5"},
                     &err),
              0)
        << err;
    for (int frame = 1; frame <= 15; frame += 1) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        RgbImage image;
        ASSERT_TRUE(readPng(dir.file("f" + std::to_string(frame) + ".png"), image));
        auto lit = [&](int x, int y) {
            const uint8_t* p = &image.rgb[(static_cast<size_t>(y) * image.width + x) * 3];
            return p[0] > 16 || p[1] > 16 || p[2] > 16;
        };
        int edge = 0, picture = 0, landscape = 0;
        for (int y = 0; y < image.height; ++y) edge += lit(0, y) + lit(image.width - 1, y);
        for (int x = 0; x < image.width; ++x) edge += lit(x, 0) + lit(x, image.height - 1);
        // The picture lies right of the middle, above the landscape's back edge.
        for (int y = image.height / 4; y < image.height * 7 / 16; ++y)
            for (int x = image.width / 2; x < image.width; ++x) picture += lit(x, y);
        for (int y = image.height * 7 / 16; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x) landscape += lit(x, y);
        EXPECT_EQ(edge, 0);
        EXPECT_GT(picture, 1000);
        EXPECT_GT(landscape, image.width * image.height / 20);
    }
}

}  // namespace
