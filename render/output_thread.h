// The encoding of frames beside their drawing: the main task draws the next picture while a
// thread of its own converts and encodes (or compresses into PNG) the ones before, with the
// sound that belongs to them. Pictures pass through a few buffers of their own.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "player/frame_ring.h"
#include "render/png_frames.h"
#include "render/render_options.h"
#include "render/video_file.h"

// Where the frames go: a video file or numbered pictures.
struct Output {
    OutputKind kind = OUTPUT_MP4;
    VideoFile video;
    PngFrames frames;
    int width = 0, height = 0;
};

struct OutputJob {
    int slot;  // the buffer holding a new picture; -1: the last picture once more
    std::vector<StereoFrame> sound;  // the song's frames that end with this picture
    bool end;  // no more jobs
};

struct OutputThread {
    Output* output = nullptr;
    std::thread thread;
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::vector<uint8_t>> slots;  // pictures as 32-bit words 0xAARRGGBB
    std::vector<bool> slotInUse;
    std::deque<OutputJob> jobs;
    bool failed = false;
    std::string error;
    int64_t framesDone = 0;  // pictures written
};

void startOutputThread(OutputThread& thread, Output& output);
// A buffer for the next picture (width x height words); null once the output has failed.
uint8_t* takePictureSlot(OutputThread& thread, int& slot);
void queueOutputJob(OutputThread& thread, OutputJob job);
// Writes what is queued, ends the thread and returns false with the message when anything
// failed.
bool stopOutputThread(OutputThread& thread, std::string& error);
