/*
 * Runs a PulseAudio daemon as a child process and plays generated frames into it through libpulse.
 * The server half writes a client configuration, points this process's environment at the new
 * socket, starts the daemon and waits for that socket to appear; the pactl helpers reach the
 * daemon by the same path. In the playback half libpulse's own thread calls the fill function for
 * data, while the other threads take the mainloop lock before touching the stream.
 * startSoundServer must come before startPlaying, whose context connects to whatever PULSE_SERVER
 * names.
 */
#include "sound_server.h"

#include <pulse/error.h>
#include <pulse/pulseaudio.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>

#include "tests/support/child_process.h"

namespace {

constexpr int RATE = 44100;

bool exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// Setting pid to -1 makes a second call do nothing, so an explicit stop followed by the destructor
// neither signals nor waits twice. The guard matters because kill with 0 or -1 would reach the
// process group or every process this user may signal.
void reap(SoundServer& s, int sig) {
    if (s.pid <= 0) return;
    kill(s.pid, sig);
    int status;
    waitpid(s.pid, &status, 0);
    s.pid = -1;
}

}  // namespace

std::string programOnPath(const std::string& name) {
    const char* path = getenv("PATH");
    std::string all = path ? path : "/usr/bin:/bin";
    size_t at = 0;
    // With "/usr/bin:/bin" the first entry ends at 8 and the next starts at 9; the last one ends
    // at the string's size, 13, so `at` becomes 14 and the loop is over.
    while (at <= all.size()) {
        size_t end = all.find(':', at);
        if (end == std::string::npos) end = all.size();
        std::string candidate = all.substr(at, end - at) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        at = end + 1;
    }
    return "";
}

bool startSoundServer(SoundServer& s, const std::vector<std::string>& sinks) {
    std::string program = programOnPath("pulseaudio");
    if (program.empty() || s.dir.path.empty()) return false;
    s.sinks = sinks;
    s.socket = s.dir.file("native");
    s.clientConfig = s.dir.file("client.conf");
    // The daemon's HOME, runtime, state and configuration paths below point into these, which
    // keeps it away from the user's own PulseAudio files.
    for (const char* sub : {"home", "run", "state", "config"}) mkdir(s.dir.file(sub).c_str(), 0700);
    std::ofstream(s.clientConfig) << "autospawn = no\n";
    // This changes the whole process: with two servers started, later startPlaying calls go to the
    // second, while the pactl helpers still go by the object they are given.
    setenv("PULSE_SERVER", ("unix:" + s.socket).c_str(), 1);
    setenv("PULSE_CLIENTCONFIG", s.clientConfig.c_str(), 1);
    // A socket file left by a killed server in the same directory would end the wait below before
    // the new server listens.
    unlink(s.socket.c_str());

    // The outputs first, then the socket: once it is there, so are they.
    std::vector<std::string> argv = {program,
                                     "-n",
                                     "--daemonize=no",
                                     "--use-pid-file=no",
                                     "--system=no",
                                     "--exit-idle-time=3",
                                     "--log-level=error",
                                     "--log-target=file:" + s.dir.file("server.log")};
    for (const std::string& sink : sinks)
        argv.push_back("--load=module-null-sink sink_name=" + sink +
                       " rate=" + std::to_string(RATE) + " format=s16le channels=2");
    argv.push_back("--load=module-native-protocol-unix auth-anonymous=1 socket=" + s.socket);
    ChildProcess child = startChild(argv, {"HOME=" + s.dir.file("home"),
                                           "PULSE_RUNTIME_PATH=" + s.dir.file("run"),
                                           "PULSE_STATE_PATH=" + s.dir.file("state"),
                                           "XDG_CONFIG_HOME=" + s.dir.file("config")});
    // Its output goes to the log file: the pipes are not needed.
    closeChildStdin(child);
    close(child.stdoutFd);
    close(child.stderrFd);
    s.pid = child.pid;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Looks every 10 ms; a server that exits early ends the wait at once rather than after the
    // full ten seconds.
    while (!exists(s.socket)) {
        int status;
        if (s.pid <= 0 || waitpid(s.pid, &status, WNOHANG) == s.pid ||
            std::chrono::steady_clock::now() > end) {
            if (s.pid > 0) reap(s, SIGKILL);
            s.pid = -1;
            return false;
        }
        usleep(10000);
    }
    return true;
}

void killSoundServer(SoundServer& s) { reap(s, SIGKILL); }

void stopSoundServer(SoundServer& s) { reap(s, SIGTERM); }

// The body runs before the members are destroyed, so the server has ended by the time `dir`
// removes the directory with its socket and log.
SoundServer::~SoundServer() { stopSoundServer(*this); }

std::vector<std::string> soundServerEnvironment(const SoundServer& s) {
    return {"PULSE_SERVER=unix:" + s.socket, "PULSE_CLIENTCONFIG=" + s.clientConfig};
}

bool pactl(const SoundServer& s, const std::vector<std::string>& args) {
    std::vector<std::string> argv = {programOnPath("pactl")};
    if (argv[0].empty()) return false;
    argv.insert(argv.end(), args.begin(), args.end());
    ChildProcess child = startChild(argv, soundServerEnvironment(s));
    return waitChild(child, 10000) == 0;
}

// Starts pactl itself instead of calling pactl() because it needs the output: load-module prints
// the new module's number, and atoi stops at the newline after it.
int loadNullSink(const SoundServer& s, const std::string& sink) {
    std::string program = programOnPath("pactl");
    if (program.empty()) return -1;
    ChildProcess child = startChild({program, "load-module", "module-null-sink",
                                     "sink_name=" + sink, "rate=" + std::to_string(RATE),
                                     "format=s16le", "channels=2"},
                                    soundServerEnvironment(s));
    if (waitChild(child, 10000) != 0) return -1;
    return std::atoi(child.out.c_str());
}

bool unloadModule(const SoundServer& s, int module) {
    return pactl(s, {"unload-module", std::to_string(module)});
}

// The callbacks hold this object's address as their user pointer, so it must stay in place until
// stopPlaying has cleared them. `fill`, `next` and `scratch` are used on libpulse's thread once
// the stream is connected.
struct PlaybackStream {
    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    pa_stream* stream = nullptr;
    FrameFill fill;
    // The first frame not yet written; it grows by the size of each request, so `fill` sees one
    // unbroken run of frame numbers.
    uint64_t next = 0;
    bool failed = false;
    std::vector<int16_t> scratch;
};

namespace {

// Runs on libpulse's thread with the lock held. It only wakes the wait in startPlaying, which
// reads the new state for itself.
void onPlaybackContext(pa_context*, void* user) {
    pa_threaded_mainloop_signal(static_cast<PlaybackStream*>(user)->loop, 0);
}

void onPlaybackState(pa_stream*, void* user) {
    pa_threaded_mainloop_signal(static_cast<PlaybackStream*>(user)->loop, 0);
}

// A frame is 4 bytes, two channels of 16 bits: a request for 17640 bytes makes 4410 frames, or
// 8820 values in `scratch`, and moves `next` on by 4410.
void onPlaybackWrite(pa_stream* s, size_t bytes, void* user) {
    auto& p = *static_cast<PlaybackStream*>(user);
    size_t frames = bytes / 4;
    p.scratch.resize(frames * 2);
    p.fill(p.next, p.scratch.data(), frames);
    p.next += frames;
    // Without a free callback libpulse copies the data, so `scratch` can be filled again on the
    // next request.
    pa_stream_write(s, p.scratch.data(), frames * 4, nullptr, 0, PA_SEEK_RELATIVE);
}

}  // namespace

// Returns an object even when connecting failed, with `failed` set; the caller checks
// playbackFailed and hands it to stopPlaying in either case.
PlaybackStream* startPlaying(const std::string& sink, FrameFill fill, int bufferMs) {
    auto* p = new PlaybackStream;
    p->fill = std::move(fill);
    p->loop = pa_threaded_mainloop_new();
    pa_threaded_mainloop_start(p->loop);
    pa_threaded_mainloop_lock(p->loop);
    p->context = pa_context_new(pa_threaded_mainloop_get_api(p->loop), "glowfield test");
    pa_context_set_state_callback(p->context, onPlaybackContext, p);
    bool ok = pa_context_connect(p->context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0;
    // The wait gives up the lock while it sleeps, which lets libpulse's thread work, and has it
    // again on return. As the state is checked under the lock, no change slips in between check
    // and wait.
    while (ok && pa_context_get_state(p->context) != PA_CONTEXT_READY) {
        if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(p->context))) ok = false;
        else pa_threaded_mainloop_wait(p->loop);
    }
    if (ok) {
        pa_sample_spec sampleFormat = {PA_SAMPLE_S16LE, RATE, 2};
        p->stream = pa_stream_new(p->context, "tone", &sampleFormat, nullptr);
        pa_stream_set_state_callback(p->stream, onPlaybackState, p);
        // Set before connecting, so that the server's first request already finds it.
        pa_stream_set_write_callback(p->stream, onPlaybackWrite, p);
        pa_buffer_attr attr;
        // The value -1 leaves a field to the server. Only the target length is chosen: 100 ms
        // gives 100000 microseconds, 4410 frames, 17640 bytes.
        attr.maxlength = attr.minreq = attr.prebuf = attr.fragsize = static_cast<uint32_t>(-1);
        attr.tlength = static_cast<uint32_t>(
            pa_usec_to_bytes(pa_usec_t(bufferMs) * 1000, &sampleFormat));
        auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_INTERPOLATE_TIMING |
                                                    PA_STREAM_AUTO_TIMING_UPDATE);
        ok = pa_stream_connect_playback(p->stream, sink.c_str(), &attr, flags, nullptr, nullptr) >=
             0;
        while (ok && pa_stream_get_state(p->stream) != PA_STREAM_READY) {
            if (!PA_STREAM_IS_GOOD(pa_stream_get_state(p->stream))) ok = false;
            else pa_threaded_mainloop_wait(p->loop);
        }
    }
    p->failed = !ok;
    pa_threaded_mainloop_unlock(p->loop);
    return p;
}

bool playingFrame(PlaybackStream* p, int64_t& frame) {
    pa_threaded_mainloop_lock(p->loop);
    pa_usec_t usec = 0;
    bool ok = p->stream && pa_stream_get_state(p->stream) == PA_STREAM_READY &&
              pa_stream_get_time(p->stream, &usec) == 0;
    // Rounds down to whole frames: 500000 microseconds are frame 22050. On failure `frame` keeps
    // its old value.
    if (ok) frame = static_cast<int64_t>(usec * RATE / 1000000);
    pa_threaded_mainloop_unlock(p->loop);
    return ok;
}

double playbackLatencyMs(PlaybackStream* p) {
    pa_threaded_mainloop_lock(p->loop);
    pa_usec_t usec = 0;
    int negative = 0;
    bool ok = p->stream && pa_stream_get_state(p->stream) == PA_STREAM_READY &&
              pa_stream_get_latency(p->stream, &usec, &negative) == 0;
    pa_threaded_mainloop_unlock(p->loop);
    // libpulse gives size and sign apart: 2500 microseconds with `negative` at 0 become 2.5.
    return ok ? (negative ? -1.0 : 1.0) * double(usec) / 1000.0 : -1.0;
}

bool playbackFailed(PlaybackStream* p) {
    pa_threaded_mainloop_lock(p->loop);
    bool failed = p->failed || !p->stream || !PA_STREAM_IS_GOOD(pa_stream_get_state(p->stream));
    pa_threaded_mainloop_unlock(p->loop);
    return failed;
}

// Callbacks are cleared first, since disconnecting changes the states and would call them again.
// The lock is released before the loop is stopped: stopping joins its thread, which may need the
// lock to finish. Only then can nothing use `p` any more.
void stopPlaying(PlaybackStream* p) {
    if (!p) return;
    pa_threaded_mainloop_lock(p->loop);
    if (p->stream) {
        pa_stream_set_write_callback(p->stream, nullptr, nullptr);
        pa_stream_set_state_callback(p->stream, nullptr, nullptr);
        if (PA_STREAM_IS_GOOD(pa_stream_get_state(p->stream))) pa_stream_disconnect(p->stream);
        pa_stream_unref(p->stream);
    }
    pa_context_set_state_callback(p->context, nullptr, nullptr);
    pa_context_disconnect(p->context);
    pa_context_unref(p->context);
    pa_threaded_mainloop_unlock(p->loop);
    pa_threaded_mainloop_stop(p->loop);
    pa_threaded_mainloop_free(p->loop);
    delete p;
}

// 0 dBFS gives an amplitude of 32767 and -20 a tenth of it. The phase comes from the absolute
// frame number, not from a running state, so blocks of any size join without a jump.
FrameFill sineFill(double frequency, double dbfs) {
    const double amplitude = 32767.0 * std::pow(10.0, dbfs / 20.0);
    return [=](uint64_t first, int16_t* values, size_t count) {
        for (size_t k = 0; k < count; ++k) {
            double t = double(first + k) / RATE;
            auto v = static_cast<int16_t>(
                std::lround(amplitude * std::sin(2 * M_PI * frequency * t)));
            values[2 * k] = values[2 * k + 1] = v;
        }
    };
}
