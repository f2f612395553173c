#include "render/output_thread.h"

namespace {

bool writeJob(Output& out, const OutputJob& job, const PictureSlot& picture, std::string& error) {
    if (out.kind == OUTPUT_PNG_FRAMES)
        return writePngFrame(out.frames, picture.pixels, picture.stride, out.width, out.height, error);
    bool ok = job.slot >= 0 ? writeVideoPicture(out.video, picture.pixels, picture.stride, error)
                            : repeatVideoPicture(out.video, error);
    return ok && (job.sound.empty() ||
                  writeVideoSound(out.video, job.sound.data(), static_cast<int>(job.sound.size()), error));
}

void run(OutputThread& t) {
    int lastSlot = -1;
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
        int slot = job.slot >= 0 ? job.slot : lastSlot;
        std::string error;
        bool ok = writeJob(*t.output, job, t.slots[static_cast<size_t>(slot)], error);
        std::lock_guard<std::mutex> g(t.lock);
        // PNG frames repeat from the picture kept; a video repeats its own converted copy, so
        // its pictures can be drawn into again at once.
        if (job.slot >= 0 && t.output->kind != OUTPUT_PNG_FRAMES) {
            t.slotInUse[static_cast<size_t>(job.slot)] = false;
        } else if (job.slot >= 0) {
            if (lastSlot >= 0 && lastSlot != job.slot) t.slotInUse[static_cast<size_t>(lastSlot)] = false;
            lastSlot = job.slot;
        }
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
    t.thread = std::thread(run, std::ref(t));
}

int takePictureSlot(OutputThread& t) {
    std::unique_lock<std::mutex> g(t.lock);
    auto freeSlot = [&] {
        for (size_t i = 0; i < t.slots.size(); ++i)
            if (!t.slotInUse[i]) return static_cast<int>(i);
        return -1;
    };
    t.changed.wait(g, [&] { return t.failed || freeSlot() >= 0; });
    if (t.failed) return -1;
    int slot = freeSlot();
    t.slotInUse[static_cast<size_t>(slot)] = true;
    return slot;
}

void queueOutputJob(OutputThread& t, OutputJob job) {
    std::lock_guard<std::mutex> g(t.lock);
    t.jobs.push_back(std::move(job));
    t.changed.notify_all();
}

bool stopOutputThread(OutputThread& t, std::string& error) {
    if (t.thread.joinable()) {
        queueOutputJob(t, OutputJob{-1, {}, true});
        t.thread.join();
    }
    if (t.failed) error = t.error;
    return !t.failed;
}
