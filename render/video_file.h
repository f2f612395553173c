// A video file with the song's sound, through FFmpeg's libraries: H.264 and AAC in MP4 or
// Matroska, VP9 and Opus in WebM.
#pragma once
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "audio/frame_ring.h"
#include "render/encoder_quality.h"
#include "render/h264_repeat.h"
#include "render/pending_file.h"
#include "render/render_options.h"
#include "render/vp9_repeat.h"

struct AVFormatContext;
struct AVCodecContext;
struct AVStream;
struct AVFrame;
struct AVPacket;
struct AVAudioFifo;
struct SwrContext;

struct VideoFile {
    std::string path;
    PendingFile file;  // written beside `path`, renamed into place when finished
    AVFormatContext* format = nullptr;
    AVCodecContext* video = nullptr;
    AVStream* videoStream = nullptr;
    AVCodecContext* audio = nullptr;
    AVStream* audioStream = nullptr;
    SwrContext* resample = nullptr;
    AVFrame* picture = nullptr;      // the picture being encoded, in the encoder's format
    AVFrame* sound = nullptr;        // one encoder frame of sound
    AVAudioFifo* pending = nullptr;  // resampled sound not yet a whole encoder frame
    AVPacket* packet = nullptr;
    int64_t picturesSent = 0;
    int64_t samplesSent = 0;  // at the encoder's rate
    // Repeated pictures written without the encoder, in their place among the encoder's,
    // which come out some pictures late.
    enum { REPEAT_BY_ENCODER, REPEAT_H264, REPEAT_VP9 } repeats = REPEAT_BY_ENCODER;
    H264Repeats h264;
    Vp9Repeats vp9;
    int64_t picturesWritten = 0;     // into the file
    std::deque<int64_t> repeatsDue;  // the numbers of repeats not yet written
    std::vector<uint8_t> renumbered;
};

// Creates the file and its two streams: pictures of width x height at `fps` / `fpsDivisor`
// a second, of which `newPictures` a second are new and the others repeats, and stereo sound
// at `songRate`, encoded as `quality` says.
// False with a message (nothing is then left behind). The file is written under a temporary
// name, and `path` is untouched until finishVideoFile puts it in place.
bool openVideoFile(VideoFile& file, const std::string& path, OutputKind kind, int width, int height,
                   int fps, int fpsDivisor, int newPictures, int songRate,
                   const EncoderQuality& quality, std::string& error);
// The encoders chosen, for messages: "libx264 and aac".
std::string videoEncoders(const VideoFile& file);
// Adds a picture: `pixels` are 32-bit words 0xAARRGGBB, `stride` bytes a row.
bool writeVideoPicture(VideoFile& file, const uint8_t* pixels, int stride, std::string& error);
// Adds the last picture once more.
bool repeatVideoPicture(VideoFile& file, std::string& error);
// Adds stereo frames of sound at the song's rate.
bool writeVideoSound(VideoFile& file, const StereoFrame* frames, int count, std::string& error);
// Encodes what is pending, completes the file, so that it plays, and puts it in place.
bool finishVideoFile(VideoFile& file, std::string& error);
// Releases everything (after finishVideoFile, or to give up: then the temporary file goes).
void closeVideoFile(VideoFile& file);
