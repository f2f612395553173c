#include "render/vp9_repeat.h"

namespace {

struct Bits {
    const uint8_t* p;
    int size;
    int bit = 0;
    bool overrun = false;
    int u(int n) {
        int v = 0;
        for (int i = 0; i < n; ++i, ++bit) {
            if (bit / 8 >= size) {
                overrun = true;
                return 0;
            }
            v = v << 1 | ((p[bit / 8] >> (7 - bit % 8)) & 1);
        }
        return v;
    }
};

// The start of one frame's uncompressed header: which slot then holds the picture shown.
bool followFrame(Vp9Repeats& r, const uint8_t* p, int size) {
    Bits b{p, size};
    if (b.u(2) != 2) return false;  // the frame marker
    int profile = b.u(1);
    profile |= b.u(1) << 1;
    if (profile == 3) b.u(1);
    if (b.u(1)) {  // an earlier picture shown again
        r.profile = profile;
        r.slot = b.u(3);
        return !b.overrun;
    }
    const bool key = b.u(1) == 0;
    const bool shown = b.u(1) != 0;
    const bool errorResilient = b.u(1) != 0;
    if (!shown) return !b.overrun;  // a hidden picture leaves the one shown where it was
    r.profile = profile;
    if (key) {
        r.slot = 0;  // a key picture is stored in every slot
        return !b.overrun;
    }
    if (!errorResilient) b.u(2);  // the probability contexts' reset
    int refresh = b.u(8);
    r.slot = -1;
    for (int i = 0; i < 8 && r.slot < 0; ++i)
        if (refresh & (1 << i)) r.slot = i;
    return !b.overrun;
}

}  // namespace

bool followVp9Packet(Vp9Repeats& r, const uint8_t* p, int size) {
    if (size <= 0) return false;
    // A superframe ends in an index of its frames' sizes, begun and ended by the same byte.
    const uint8_t last = p[size - 1];
    if ((last & 0xe0) == 0xc0) {
        const int frames = (last & 7) + 1, bytes = ((last >> 3) & 3) + 1;
        const int indexSize = 2 + bytes * frames;
        if (indexSize <= size && p[size - indexSize] == last) {
            const uint8_t* sizes = p + size - indexSize + 1;
            int at = 0;
            for (int f = 0; f < frames; ++f) {
                int length = 0;
                for (int i = 0; i < bytes; ++i) length |= sizes[f * bytes + i] << (8 * i);
                if (length <= 0 || at + length > size - indexSize ||
                    !followFrame(r, p + at, length))
                    return false;
                at += length;
            }
            return true;
        }
    }
    return followFrame(r, p, size);
}

std::vector<uint8_t> vp9RepeatPacket(const Vp9Repeats& r) {
    if (r.slot < 0) return {};
    // The frame marker, the profile's two bits (low first), for profile 3 a reserved zero, the
    // flag to show an earlier picture and its slot.
    uint32_t bits = 2;
    int count = 2;
    bits = bits << 1 | (r.profile & 1);
    bits = bits << 1 | (r.profile >> 1);
    count += 2;
    if (r.profile == 3) {
        bits <<= 1;
        ++count;
    }
    bits = bits << 1 | 1;
    bits = bits << 3 | static_cast<uint32_t>(r.slot);
    count += 4;
    std::vector<uint8_t> out;
    for (int shift = count - 8; shift > -8; shift -= 8)
        out.push_back(static_cast<uint8_t>(shift >= 0 ? bits >> shift : bits << -shift));
    return out;
}
