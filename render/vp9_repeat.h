// Repeated pictures in VP9 without the encoder: a frame header that shows a picture kept in
// one of the reference slots again, one byte long. The slot is the one the last picture shown
// was stored in, read from the headers of the encoder's frames.
#pragma once
#include <cstdint>
#include <vector>

struct Vp9Repeats {
    int profile = 0;
    int slot = -1;  // holding the last picture shown; -1: none holds it
};

// Follows a packet of the encoder (a frame or a superframe of several). False when it
// cannot be read.
bool followVp9Packet(Vp9Repeats& repeats, const uint8_t* packet, int size);
// The packet of a picture showing the last one again; empty when no slot holds it.
std::vector<uint8_t> vp9RepeatPacket(const Vp9Repeats& repeats);
