// Which reference slot holds the picture a VP9 packet shows last, and the one-byte frame that
// shows it again.
#include <gtest/gtest.h>

#include <string>

#include "render/vp9_repeat.h"

namespace {

// A frame header's first bits, written out as "1", "0" characters.
std::vector<uint8_t> bytesOf(const std::string& bits) {
    // Bits fill each byte from the top, and the last byte is padded with zeros. showAgain("110")
    // is 10001110, so it becomes 0x8E followed by the filler byte.
    std::vector<uint8_t> out((bits.size() + 7) / 8, 0);
    for (size_t i = 0; i < bits.size(); ++i)
        if (bits[i] == '1') out[i / 8] |= static_cast<uint8_t>(0x80 >> (i % 8));
    out.push_back(0x55);  // the rest of the frame
    return out;
}

// Marker, profile 0, not shown again; then frame type, shown, error resilience and what follows.
const std::string KEY = "10"
                        "00"
                        "0"
                        "0"
                        "1"
                        "0";
// A hidden picture carries one more bit, the intra-only flag, so its refresh mask starts at bit 11
// instead of bit 10. The mask is written with slot 7 first: "00000100" refreshes slot 2.
std::string inter(bool shown, const std::string& refresh) {
    return std::string("10"
                       "00"
                       "0"
                       "1") +
           (shown ? "1" : "0") + "0" + (shown ? "" : "0") + "00" + refresh;
}
// The header is exactly eight bits, the last three being the slot, which is why a repeat fits in
// one byte.
std::string showAgain(const std::string& slot) {
    return "10"
           "00"
           "1" +
           slot;
}

// Joins the frames and appends the index that tells them apart: marker, sizes, marker. Two frames
// of four bytes end in C1 04 04 C1. A size has one byte, so a frame must stay under 256 bytes, and
// the marker's low three bits allow at most eight frames.
std::vector<uint8_t> superframe(const std::vector<std::vector<uint8_t>>& frames) {
    std::vector<uint8_t> out;
    for (const auto& f : frames) out.insert(out.end(), f.begin(), f.end());
    const uint8_t marker = static_cast<uint8_t>(0xc0 | (frames.size() - 1));  // one byte a size
    out.push_back(marker);
    for (const auto& f : frames) out.push_back(static_cast<uint8_t>(f.size()));
    out.push_back(marker);
    return out;
}

TEST(Vp9Repeats, FollowsTheSlotOfThePictureShownLast) {
    struct Case {
        const char* what;
        std::vector<uint8_t> packet;
        int slot;
    };
    // When several slots receive the picture the lowest is expected, and -1 when none does, as
    // nothing then holds it.
    const Case cases[] = {
        {"key picture", bytesOf(KEY), 0},
        {"into slot 0", bytesOf(inter(true, "00000001")), 0},
        {"into slots 3 and 5", bytesOf(inter(true, "00101000")), 3},
        {"into none", bytesOf(inter(true, "00000000")), -1},
        {"shown again from 6", bytesOf(showAgain("110")), 6},
        {"hidden, then shown",
         superframe({bytesOf(inter(false, "00000100")), bytesOf(inter(true, "00000010"))}), 1},
        {"hidden, then shown again",
         superframe({bytesOf(inter(false, "00000100")), bytesOf(showAgain("010"))}), 2},
    };
    for (const Case& c : cases) {
        Vp9Repeats r;
        r.slot = 7;  // what a hidden picture alone leaves as it was
        ASSERT_TRUE(followVp9Packet(r, c.packet.data(), static_cast<int>(c.packet.size())))
            << c.what;
        EXPECT_EQ(r.slot, c.slot) << c.what;
    }
    Vp9Repeats r;
    // The packet is valid and refreshes slot 2, but shows nothing, so the slot shown last stays 4.
    std::vector<uint8_t> hidden = bytesOf(inter(false, "00000100"));
    r.slot = 4;
    ASSERT_TRUE(followVp9Packet(r, hidden.data(), static_cast<int>(hidden.size())));
    EXPECT_EQ(r.slot, 4);
    // The first two bits are 00 where a VP9 frame has the marker 10.
    std::vector<uint8_t> notVp9 = {0x00, 0x12};
    EXPECT_FALSE(followVp9Packet(r, notVp9.data(), 2));
}

TEST(Vp9Repeats, TheRepeatShowsTheSlotAgainAndReadsBackAsIt) {
    for (int slot = 0; slot < 8; ++slot) {
        Vp9Repeats r;
        r.slot = slot;
        std::vector<uint8_t> packet = vp9RepeatPacket(r);
        ASSERT_EQ(packet.size(), 1u);
        // 0x88 is marker 10, profile 00 and the show-again bit, with the slot in the low three
        // bits: slot 5 gives 0x8D.
        EXPECT_EQ(packet[0], 0x88 | slot);
        Vp9Repeats back;
        ASSERT_TRUE(followVp9Packet(back, packet.data(), 1));
        EXPECT_EQ(back.slot, slot);
    }
    // With no packet followed there is no picture to repeat, and the empty packet says so.
    Vp9Repeats none;
    EXPECT_TRUE(vp9RepeatPacket(none).empty());
}

}  // namespace
