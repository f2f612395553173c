// The desktop's launchers: both pass desktop-file-validate, "Glowfield" shows what the desktop
// plays at once (capture, then the visualiser as from its icon), "Glowfield player" opens
// audio files; the icon is there in every size the launchers may ask for.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "sound_server.h"
#include "tests/support/child_process.h"

namespace {

std::string dataFile(const std::string& name) {
    return std::string(GLOWFIELD_SOURCE_DIR) + "/data/" + name;
}

// The value of the first line that starts with the key and "=", whatever group it stands in. With
// "Name", the line "Name=Glowfield" matches on five characters and gives "Glowfield", while
// "Name[de]=" does not match. A missing file or key gives an empty string.
std::string keyOf(const std::string& path, const std::string& key) {
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line))
        if (line.compare(0, key.size() + 1, key + "=") == 0) return line.substr(key.size() + 1);
    return "";
}

TEST(DesktopEntries, ValidateAndStartWhatTheyPromise) {
    std::string validator = programOnPath("desktop-file-validate");
    ASSERT_FALSE(validator.empty())
        << "desktop-file-validate is missing (scripts/bootstrap installs it)";
    // Words before "--" are the player's and those after it the visualiser's, so %F, which the
    // desktop replaces with the chosen files, has to stand before it.
    const struct {
        const char* file;
        const char* name;
        const char* exec;
        bool opensAudio;
    } entries[] = {
        {"glowfield.desktop", "Glowfield", "amp-player --capture --visualise -- --workbench",
         false},
        {"glowfield-player.desktop", "Glowfield player", "amp-player --visualise %F -- --workbench",
         true},
    };
    for (const auto& e : entries) {
        SCOPED_TRACE(e.file);
        ChildProcess v = startChild({validator, dataFile(e.file)});
        EXPECT_EQ(waitChild(v, 10000), 0) << v.out << v.err;
        EXPECT_EQ(v.out + v.err, "");  // no hints nor warnings either
        EXPECT_EQ(keyOf(dataFile(e.file), "Name"), e.name);
        EXPECT_EQ(keyOf(dataFile(e.file), "Exec"), e.exec);
        EXPECT_EQ(keyOf(dataFile(e.file), "Icon"), "glowfield");
        // The semicolon in the searches below makes them match a whole list entry. An absent key
        // gives an empty string, which suits the launcher that opens no audio.
        std::string mime = keyOf(dataFile(e.file), "MimeType");
        EXPECT_EQ(mime.find("audio/flac;") != std::string::npos, e.opensAudio) << mime;
        EXPECT_EQ(mime.find("audio/mpeg;") != std::string::npos, e.opensAudio) << mime;
    }
}

TEST(DesktopEntries, TheIconComesInTheUsualSizes) {
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        SCOPED_TRACE(size);
        // The 64 pixel icon lies directly in data; the others have a directory per size, such as
        // icons/48x48.
        std::string path = size == 64 ? dataFile("glowfield.png")
                                      : dataFile("icons/" + std::to_string(size) + "x" +
                                                 std::to_string(size) + "/glowfield.png");
        std::ifstream in(path, std::ios::binary);
        std::string head(24, '\0');
        // These 24 bytes reach just past the width and height in a PNG's first chunk; a missing or
        // shorter file fails here.
        ASSERT_TRUE(in.read(head.data(), 24)) << path;
        EXPECT_EQ(head.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
        // Big-endian, as PNG stores its numbers: bytes 0, 0, 1, 0 give 256. The cast to uint8_t
        // comes first because a signed char of 0x80 or more would spread its sign over the higher
        // bits.
        auto be32 = [&](int at) {
            return (uint32_t(uint8_t(head[at])) << 24) | (uint32_t(uint8_t(head[at + 1])) << 16) |
                   (uint32_t(uint8_t(head[at + 2])) << 8) | uint32_t(uint8_t(head[at + 3]));
        };
        EXPECT_EQ(be32(16), uint32_t(size));
        EXPECT_EQ(be32(20), uint32_t(size));
    }
}

}  // namespace
