// Repeated pictures in H.264 without the encoder: a P picture whose macroblocks are all
// skipped shows its reference again, exactly, in a few bytes. It is a reference picture of
// its own (so that any number can follow one another), which moves the frame numbers of the
// encoder's later pictures on; their slice headers are renumbered to match.
//
// This holds for the streams x264 makes without B-frames and with one reference picture
// (its quickest preset): pictures in decoding order, their order counts taken from the frame
// numbers, CAVLC. startH264Repeats tells whether the encoder's stream is one of those.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct H264Repeats {
    int ppsId = 0;
    int log2MaxFrameNum = 0;
    int macroblocks = 0;             // in a picture
    bool deblockingControl = false;  // slices say whether they are filtered
    int inserted = 0;                // repeats since the last IDR picture
    int lastFrameNum = 0;            // of the last picture written
};

// Reads the encoder's parameter sets (Annex B, as its global header); false when its pictures
// are not of the kind a skipped picture can repeat.
bool startH264Repeats(H264Repeats& repeats, const uint8_t* header, int size);
// An encoder's packet (Annex B) as it is to be written: its slices renumbered for the repeats
// before it, into `out` (`changed` false: the packet is right as it is). False with a message
// for a slice a repeat could not follow.
bool renumberH264Packet(H264Repeats& repeats, const uint8_t* packet, int size,
                        std::vector<uint8_t>& out, bool& changed, std::string& error);
// The packet (Annex B) of a picture showing the last one again.
std::vector<uint8_t> h264RepeatPacket(H264Repeats& repeats);
