#include "render/output_thread.h"

namespace {

// One picture drawn, one being encoded and the last one kept for repeats.
constexpr int SLOTS = 3;

bool writeJob(Output& out, const OutputJob& job, const uint8_t* pixels, std::string& error) {
    const int stride = out.width * 4;
    if (out.kind == OUTPUT_PNG_FRAMES) return writePngFrame(out.frames, pixels, stride, out.width, out.height, error);
    bool ok = job.slot >= 0 ? writeVideoPicture(out.video, pixels, stride, error) : repeatVideoPicture(out.video, error);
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
        bool ok = writeJob(*t.output, job, t.slots[static_cast<size_t>(slot)].data(), error);
        std::lock_guard<std::mutex> g(t.lock);
        if (job.slot >= 0) {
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

void startOutputThread(OutputThread& t, Output& output) {
    t.output = &output;
    t.slots.assign(SLOTS, std::vector<uint8_t>(static_cast<size_t>(output.width) * output.height * 4));
    t.slotInUse.assign(SLOTS, false);
    t.thread = std::thread(run, std::ref(t));
}

uint8_t* takePictureSlot(OutputThread& t, int& slot) {
    std::unique_lock<std::mutex> g(t.lock);
    auto freeSlot = [&] {
        for (int i = 0; i < SLOTS; ++i)
            if (!t.slotInUse[static_cast<size_t>(i)]) return i;
        return -1;
    };
    t.changed.wait(g, [&] { return t.failed || freeSlot() >= 0; });
    if (t.failed) return nullptr;
    slot = freeSlot();
    t.slotInUse[static_cast<size_t>(slot)] = true;
    return t.slots[static_cast<size_t>(slot)].data();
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
