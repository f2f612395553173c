/*
 * Makes skipped P pictures and keeps the frame numbers of a stream continuous around them.
 * startH264Repeats comes first and fills H264Repeats from the parameter sets. Then each encoder
 * packet passes through renumberH264Packet in stream order, and h264RepeatPacket may be called
 * between packets. The two share lastFrameNum and inserted: a repeat takes the next number and
 * raises the shift for the slices after it, until an IDR picture clears it.
 */
#include "render/h264_repeat.h"

#include <cstddef>

namespace {

constexpr int NAL_SLICE = 1, NAL_IDR = 5, NAL_SPS = 7, NAL_PPS = 8;

struct Nal {
    // Points into the caller's buffer, which must outlive the list.
    const uint8_t* data;  // from the NAL header on
    int size;
};

// The NAL units of an Annex B stream, without their start codes.
std::vector<Nal> nalUnits(const uint8_t* p, int size) {
    std::vector<Nal> units;
    int start = -1;
    for (int i = 0; i + 2 < size; ++i) {
        if (p[i] != 0 || p[i + 1] != 0 || p[i + 2] != 1) continue;
        if (start >= 0) {
            int end = i;
            while (end > start && p[end - 1] == 0) --end;  // a four-byte start code's zero
            units.push_back({p + start, end - start});
        }
        start = i + 3;
        i += 2;
    }
    if (start >= 0 && start < size) units.push_back({p + start, size - start});
    return units;
}

// The payload with its emulation prevention bytes taken out, and put back.
std::vector<uint8_t> unescape(const uint8_t* p, int size) {
    std::vector<uint8_t> out;
    out.reserve(static_cast<size_t>(size));
    int zeros = 0;
    for (int i = 0; i < size; ++i) {
        // 00 00 03 loses its 3, and the count starts again because the next byte follows a removed
        // one.
        if (zeros >= 2 && p[i] == 3) {
            zeros = 0;
            continue;
        }
        zeros = p[i] == 0 ? zeros + 1 : 0;
        out.push_back(p[i]);
    }
    return out;
}

void appendEscaped(std::vector<uint8_t>& out, const std::vector<uint8_t>& rbsp) {
    int zeros = 0;
    for (uint8_t b : rbsp) {
        // After two zeros a byte of 0 to 3 would look like a start code or an escape, so 00 00 01
        // becomes 00 00 03 01.
        if (zeros >= 2 && b <= 3) {
            out.push_back(3);
            zeros = 0;
        }
        out.push_back(b);
        zeros = b == 0 ? zeros + 1 : 0;
    }
}

// Reads bits from the highest of each byte down. Past the end it sets overrun and gives 0, so a
// parser can read on and test once at the end.
struct BitReader {
    const std::vector<uint8_t>& bytes;
    size_t bit = 0;
    bool overrun = false;
    uint32_t u(int n) {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i, ++bit) {
            if (bit / 8 >= bytes.size()) {
                overrun = true;
                return 0;
            }
            v = v << 1 | ((bytes[bit / 8] >> (7 - bit % 8)) & 1);
        }
        return v;
    }
    // Exp-Golomb: n zeros, a one, then n more bits. 00101 has two zeros and then 01, giving 3 + 1
    // = 4.
    uint32_t ue() {
        int zeros = 0;
        while (u(1) == 0 && !overrun && zeros < 32) ++zeros;
        return overrun || zeros >= 32 ? 0 : (1u << zeros) - 1 + u(zeros);
    }
    // Codes 1, 2, 3, 4 stand for 1, -1, 2, -2.
    int32_t se() {
        uint32_t k = ue();
        return k & 1 ? static_cast<int32_t>((k + 1) / 2) : -static_cast<int32_t>(k / 2);
    }
};

struct BitWriter {
    std::vector<uint8_t> bytes;
    // Starting at 8 makes the first bit open a new byte.
    int used = 8;  // bits of the last byte taken
    void u(int n, uint32_t v) {
        for (int i = n - 1; i >= 0; --i) {
            if (used == 8) {
                bytes.push_back(0);
                used = 0;
            }
            bytes.back() |= static_cast<uint8_t>(((v >> i) & 1) << (7 - used));
            ++used;
        }
    }
    // Writes v + 1 in binary behind one zero fewer than its digits: 5 becomes 110 with two zeros
    // before it, 00110.
    void ue(uint32_t v) {
        int bits = 0;
        while ((v + 1) >> (bits + 1)) ++bits;
        u(bits, 0);
        u(bits + 1, v + 1);
    }
    // The stop bit; the rest of the last byte is already zero.
    void trailing() {
        u(1, 1);
        used = 8;
    }
};

// Each refusal rules out a syntax the repeat slice does not write or renumbering does not skip.
// The fields must be read in order even where their values are unused, since their lengths vary.
bool readSps(const std::vector<uint8_t>& rbsp, int& spsId, H264Repeats& r) {
    BitReader b{rbsp};
    int profile = static_cast<int>(b.u(8));
    b.u(16);  // constraint flags, level
    spsId = static_cast<int>(b.ue());
    // Only these profiles carry the chroma format, bit depths and scaling matrix fields here.
    static const int high[] = {100, 110, 122, 244, 44, 83, 86, 118, 128, 138, 139, 134, 135};
    for (int p : high) {
        if (p != profile) continue;
        if (b.ue() == 3 && b.u(1)) return false;  // separate colour planes
        b.ue();
        b.ue();
        b.u(1);
        if (b.u(1)) return false;  // scaling matrices, which x264 leaves flat
    }
    r.log2MaxFrameNum = static_cast<int>(b.ue()) + 4;
    if (b.ue() != 2) return false;  // order counts from the frame numbers
    if (b.ue() != 1) return false;  // one reference picture
    if (b.u(1)) return false;       // gaps in the frame numbers
    int width = static_cast<int>(b.ue()) + 1, height = static_cast<int>(b.ue()) + 1;
    if (!b.u(1)) return false;  // frames only
    // Both are counted in macroblocks: 120 by 68 gives 8160. The height is in whole frame rows
    // only because field coding was refused above.
    r.macroblocks = width * height;
    return !b.overrun && r.log2MaxFrameNum <= 16;
}

bool readPps(const std::vector<uint8_t>& rbsp, int spsId, H264Repeats& r) {
    BitReader b{rbsp};
    r.ppsId = static_cast<int>(b.ue());
    if (static_cast<int>(b.ue()) != spsId) return false;
    // The repeat's skip run is a CAVLC code.
    if (b.u(1)) return false;       // CABAC
    b.u(1);                         // bottom field order counts: none in frames with type 2
    if (b.ue() != 0) return false;  // slice groups
    b.ue();
    b.ue();
    if (b.u(1)) return false;  // weighted prediction
    b.u(2);
    b.se();
    b.se();
    b.se();
    r.deblockingControl = b.u(1) != 0;
    b.u(1);
    if (b.u(1)) return false;  // redundant pictures
    return !b.overrun;
}

}  // namespace

bool startH264Repeats(H264Repeats& r, const uint8_t* header, int size) {
    r = H264Repeats{};
    bool sps = false, pps = false;
    int spsId = -1;
    for (const Nal& nal : nalUnits(header, size)) {
        if (nal.size < 2) continue;
        std::vector<uint8_t> rbsp = unescape(nal.data + 1, nal.size - 1);
        int type = nal.data[0] & 0x1f;
        if (type == NAL_SPS) {
            // One SPS and then one PPS: a second of either would leave open which one the slices
            // use, and the PPS is checked against the SPS's id.
            if (sps || !readSps(rbsp, spsId, r)) return false;
            sps = true;
        } else if (type == NAL_PPS) {
            if (!sps || pps || !readPps(rbsp, spsId, r)) return false;
            pps = true;
        }
    }
    return sps && pps;
}

bool renumberH264Packet(H264Repeats& r, const uint8_t* packet, int size, std::vector<uint8_t>& out,
                        bool& changed, std::string& error) {
    out.clear();
    changed = false;
    const uint32_t mask = (1u << r.log2MaxFrameNum) - 1;
    for (const Nal& nal : nalUnits(packet, size)) {
        out.insert(out.end(), {0, 0, 0, 1});
        int type = nal.size > 1 ? nal.data[0] & 0x1f : 0;
        if (type != NAL_SLICE && type != NAL_IDR) {
            out.insert(out.end(), nal.data, nal.data + nal.size);
            continue;
        }
        // The shift counts on every picture moving the frame number on by one, which holds only
        // after reference pictures.
        if ((nal.data[0] & 0x60) == 0) {
            error = "the H.264 encoder made a picture that is not a reference picture";
            return false;
        }
        std::vector<uint8_t> rbsp = unescape(nal.data + 1, nal.size - 1);
        BitReader b{rbsp};
        b.ue();  // first macroblock
        b.ue();  // slice type
        if (static_cast<int>(b.ue()) != r.ppsId || b.overrun) {
            error = "the H.264 encoder made a slice of another picture parameter set";
            return false;
        }
        // Where the frame number starts in the unescaped payload, for patching it below.
        const size_t at = b.bit;
        uint32_t frameNum = b.u(r.log2MaxFrameNum);
        // Frame numbers start again at an IDR picture, so earlier repeats no longer count.
        if (type == NAL_IDR) r.inserted = 0;
        // Wraps as the field does: with 4 bits, number 15 after two repeats becomes 1.
        uint32_t renumbered = (frameNum + static_cast<uint32_t>(r.inserted)) & mask;
        r.lastFrameNum = static_cast<int>(renumbered);
        // Also true when the repeats add up to a whole turn of the counter, such as 16 with 4
        // bits.
        if (renumbered == frameNum) {
            out.insert(out.end(), nal.data, nal.data + nal.size);
            continue;
        }
        changed = true;
        // Overwritten bit by bit at the same width, so the rest of the slice keeps its position.
        for (int i = 0; i < r.log2MaxFrameNum; ++i) {
            size_t bit = at + static_cast<size_t>(i);
            uint8_t one = static_cast<uint8_t>(1u << (7 - bit % 8));
            if ((renumbered >> (r.log2MaxFrameNum - 1 - i)) & 1) rbsp[bit / 8] |= one;
            else rbsp[bit / 8] &= static_cast<uint8_t>(~one);
        }
        out.push_back(nal.data[0]);
        // Escaped afresh, because the new bits can create or remove a run of zeros.
        appendEscaped(out, rbsp);
    }
    return true;
}

// Follows the last picture written, so that picture must have gone through renumberH264Packet or
// been a repeat itself. The fields below stand in the slice header's fixed order.
std::vector<uint8_t> h264RepeatPacket(H264Repeats& r) {
    const uint32_t frameNum = (static_cast<uint32_t>(r.lastFrameNum) + 1) &
                              ((1u << r.log2MaxFrameNum) - 1);
    BitWriter b;
    b.ue(0);  // from the first macroblock
    b.ue(5);  // P, as every slice of the picture
    b.ue(static_cast<uint32_t>(r.ppsId));
    b.u(r.log2MaxFrameNum, frameNum);
    // Given here because the PPS default, which readPps passes over, may be another number.
    b.u(1, 1);  // the number of references given: one
    b.ue(0);
    b.u(1, 0);                                   // the reference list as it is
    b.u(1, 0);                                   // the references kept by the sliding window
    // A signed 0 has the same single-bit code as an unsigned one.
    b.ue(0);                                     // no change of quantiser
    if (r.deblockingControl) b.ue(1);            // not filtered: nothing in it is coded
    b.ue(static_cast<uint32_t>(r.macroblocks));  // every macroblock skipped
    b.trailing();
    std::vector<uint8_t> out = {0, 0, 0, 1, 0x41};  // a reference picture's slice, not IDR
    appendEscaped(out, b.bytes);
    r.lastFrameNum = static_cast<int>(frameNum);
    // From here the encoder's slices are shifted by one more, keeping them after this picture.
    r.inserted++;
    return out;
}
