// The parts of a video file's writing, for its own files: the picture encoder, the sound
// encoder, and the packets that go into the container with our own repeats in their place.
#pragma once
#include <string>

#include "render/video_file.h"

// `error` = what + FFmpeg's text for `code`; false.
bool videoFailure(std::string& error, const std::string& what, int code);

// Sets up the picture encoder and its stream (video_encoder.cpp).
bool openPictureEncoder(VideoFile& file, OutputKind kind, int width, int height, int fps,
                        int fpsDivisor, int newPictures, const EncoderQuality& quality,
                        std::string& error);
// Sets up the sound encoder, its stream and the conversion from the song's frames
// (sound_encoder.cpp).
bool openSoundEncoder(VideoFile& file, OutputKind kind, int songRate, std::string& error);
// Converts `count` stereo frames at the song's rate (null and 0: what the conversion still
// holds) into the sound pending for the encoder.
bool resampleSound(VideoFile& file, const uint8_t** in, int count, std::string& error);
// Encodes whole encoder frames of the pending sound; with `all`, the short rest as well.
bool encodePendingSound(VideoFile& file, bool all, std::string& error);

// Hands `frame` (null: the end) to encoder `c` and what comes out to the container
// (video_packets.cpp).
bool sendToEncoder(VideoFile& file, AVCodecContext* c, AVStream* stream, AVFrame* frame,
                   std::string& error);
// Writes the repeats whose turn has come.
bool writeRepeatsDue(VideoFile& file, std::string& error);
