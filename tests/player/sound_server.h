// A private sound server for a test or a benchmark: PulseAudio without its default script,
// with null outputs (at 44.1 kHz) and its socket in a directory of its own, so that tests run
// side by side. It ends by itself a few seconds after its last client has gone, should the
// test that started it die. Tones are played into it through libpulse.
#pragma once
#include <sys/types.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "sound_files.h"

struct SoundServer {
    ScratchDir dir;
    std::vector<std::string> sinks;
    pid_t pid = -1;
    std::string socket;  // the server's socket, for PULSE_SERVER
    std::string clientConfig;
    ~SoundServer();  // stops it
};

// Starts the server with null outputs named `sinks` (the first is the default) and points this
// process at it (PULSE_SERVER, PULSE_CLIENTCONFIG). False when it did not come up in 10 s.
bool startSoundServer(SoundServer& server, const std::vector<std::string>& sinks);
// Kills it (SIGKILL: as a crash would) and waits for it.
void killSoundServer(SoundServer& server);
// Stops it (SIGTERM) and waits for it; it is also stopped when the object goes.
void stopSoundServer(SoundServer& server);
// The environment a child needs to reach it.
std::vector<std::string> soundServerEnvironment(const SoundServer& server);
// Runs pactl against it; true on exit code 0.
bool pactl(const SoundServer& server, const std::vector<std::string>& args);
// Adds a null output named `sink` (at 44.1 kHz) while the server runs; its module's number,
// for unloadModule, or -1.
int loadNullSink(const SoundServer& server, const std::string& sink);
bool unloadModule(const SoundServer& server, int module);

// Plays into `sink` what `fill` makes (frames [first, first + count) as interleaved stereo
// values), asked for by the server as it plays, through libpulse in a thread of its own.
// The server's buffer holds `bufferMs`: the output is never asked for a lower latency.
using FrameFill = std::function<void(uint64_t first, int16_t* values, size_t count)>;
struct PlaybackStream;
PlaybackStream* startPlaying(const std::string& sink, FrameFill fill, int bufferMs = 100);
// The frame the output plays now, as the server reports it (its latency taken off what has been
// written), and false until it knows; or when the stream broke.
bool playingFrame(PlaybackStream* stream, int64_t& frame);
// The stream's latency as the server reports it (what is written but not yet heard), in ms;
// -1 until it knows.
double playbackLatencyMs(PlaybackStream* stream);
bool playbackFailed(PlaybackStream* stream);
void stopPlaying(PlaybackStream* stream);

// A 1 kHz-like stereo sine at `dbfs`, the same on both channels.
FrameFill sineFill(double frequency, double dbfs);

// A full path for a program on PATH ("" when there is none).
std::string programOnPath(const std::string& name);
