// The encoding of frames beside their drawing: the main task draws the next picture while a
// thread of its own converts and encodes (or compresses into PNG) the ones before, with the
// sound that belongs to them. The pictures are the view's bitmaps, drawn into in turn and
// read where they lie.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio/frame_ring.h"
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
    int slot;                        // the picture drawn; -1: the last picture once more
    std::vector<StereoFrame> sound;  // the song's frames that end with this picture
    bool end;                        // no more jobs
};

// A picture to be drawn into: 32-bit words 0xAARRGGBB, `stride` bytes a row.
struct PictureSlot {
    const uint8_t* pixels;
    int stride;
};

struct OutputThread {
    Output* output = nullptr;
    std::thread thread;
    std::mutex lock;
    std::condition_variable changed;
    std::vector<PictureSlot> slots;
    std::vector<bool> slotInUse;
    size_t nextSlot = 0;  // pictures are drawn into in turn, so every run does the same work
    std::deque<OutputJob> jobs;
    bool failed = false;
    std::string error;
    int64_t framesDone = 0;  // pictures written
};

// Starts the thread on the pictures `slots` (at least two: one drawn, one written; more let
// the drawing run ahead).
void startOutputThread(OutputThread& thread, Output& output, std::vector<PictureSlot> slots);
// The picture to draw the next frame into; -1 once the output has failed.
int takePictureSlot(OutputThread& thread);
void queueOutputJob(OutputThread& thread, OutputJob job);
// Writes what is queued, ends the thread and returns false with the message when anything
// failed.
bool stopOutputThread(OutputThread& thread, std::string& error);
