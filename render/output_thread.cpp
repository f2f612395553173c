#include "render/output_thread.h"

namespace {

bool writeJob(Output& out, const OutputJob& job, const PictureSlot* picture, std::string& error) {
    // Repeats need no picture: the PNG file and the video's converted copy are kept.
    if (out.kind == OUTPUT_PNG_FRAMES)
        return picture ? writePngFrame(out.frames, picture->pixels, picture->stride, out.width,
                                       out.height, error)
                       : repeatPngFrame(out.frames, error);
    bool ok = picture ? writeVideoPicture(out.video, picture->pixels, picture->stride, error)
                      : repeatVideoPicture(out.video, error);
    return ok && (job.sound.empty() || writeVideoSound(out.video, job.sound.data(),
                                                       static_cast<int>(job.sound.size()), error));
}

void run(OutputThread& t) {
    while (true) {
        OutputJob job;
        {
            std::unique_lock<std::mutex> g(t.lock);
            t.changed.wait(g, [&] { return !t.jobs.empty(); });
            job = std::move(t.jobs.front());
            t.jobs.pop_front();
            if (job.end || t.failed) {
                if (job.end) return;
                continue;
            }
        }
        std::string error;
        bool ok = writeJob(*t.output, job,
                           job.slot >= 0 ? &t.slots[static_cast<size_t>(job.slot)] : nullptr,
                           error);
        std::lock_guard<std::mutex> g(t.lock);
        // Written, the picture can be drawn into again.
        if (job.slot >= 0) t.slotInUse[static_cast<size_t>(job.slot)] = false;
        if (ok) {
            t.framesDone++;
        } else {
            t.failed = true;
            t.error = error;
        }
        t.changed.notify_all();
    }
}

}  // namespace

void startOutputThread(OutputThread& t, Output& output, std::vector<PictureSlot> slots) {
    t.output = &output;
    t.slots = std::move(slots);
    t.slotInUse.assign(t.slots.size(), false);
    // The fields are set before the thread exists, so this needs no lock. The thread keeps
    // references to `t` and `output`, so both must outlive it.
    t.thread = std::thread(run, std::ref(t));
}

int takePictureSlot(OutputThread& t) {
    std::unique_lock<std::mutex> g(t.lock);
    // The output writes the pictures in the order they were drawn, so the next one in turn is
    // the first to come free; taking it (rather than any free one) keeps what a render does the
    // same however fast the output is.
    const size_t slot = t.nextSlot;
    t.changed.wait(g, [&] { return t.failed || !t.slotInUse[slot]; });
    if (t.failed) return -1;
    t.slotInUse[slot] = true;
    t.nextSlot = (slot + 1) % t.slots.size();
    return static_cast<int>(slot);
}

void queueOutputJob(OutputThread& t, OutputJob job) {
    std::lock_guard<std::mutex> g(t.lock);
    t.jobs.push_back(std::move(job));
    t.changed.notify_all();
}

bool stopOutputThread(OutputThread& t, std::string& error) {
    if (t.thread.joinable()) {
        // The end job goes in last, so all jobs queued before it are handled first. After the join
        // the failure fields are read without the lock.
        queueOutputJob(t, OutputJob{-1, {}, true});
        t.thread.join();
    }
    if (t.failed) error = t.error;
    return !t.failed;
}
