// amp-player: the music player that the visualiser attaches to. Its main task serves the
// port and Ctrl-C; a feeding thread keeps the stream and the sample pointer going. A dead
// visualiser is noticed within a block (its pointer is checked at every write) or, at the
// latest, at the next event of the feeding thread (every 100 ms). With --visualise it starts
// the visualiser once its port is ready and ends when the visualiser ends, with its code.
#include <SDL2/SDL.h>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <memory>
#include <string>

#include "audio/block_feeder.h"
#include "audio/capture/source_listing.h"
#include "audio/demo_tune.h"
#include "platform/dos/dos.h"
#include "platform/exec/break_routing.h"
#include "platform/exec/exec.h"
#include "platform/exec/hosted_exec.h"
#include "player/command_line.h"
#include "player/failure_box.h"
#include "player/feed_thread.h"
#include "player/playback.h"
#include "player/port_server.h"
#include "player/visualiser_launch.h"

namespace {

// Set in main before runPlayer; the feeding thread is given it as the task to signal.
Task* mainTask;

constexpr int64_t MS = 1000000;
constexpr int64_t QUIT_WAIT = 2000 * MS;  // for the visualiser's deregistration

void refuseTakenPort() {
    reportFailure(std::string("another player is already running here (its public port \"") +
                  PLAYER_PORT_NAME +
                  "\" exists); end it first, or give this one its own HOSTED_ARENA");
}

int listSources() {
    std::vector<CaptureSourceInfo> sources;
    std::string error;
    if (!listCaptureSources(sources, error)) {
        reportFailure(error);
        return 1;
    }
    for (const CaptureSourceInfo& s : sources)
        printf("%s %s  (%s)\n", s.defaultMonitor ? "*" : " ", s.name.c_str(),
               s.description.c_str());
    printf("* the default output's monitor: what --capture records\n");
    return 0;
}

int runPlayer(const PlayerOptions& options) {
    if (FindPort(PLAYER_PORT_NAME)) {
        refuseTakenPort();
        return 1;
    }
    bool wantsDemo = false;
    for (const SourceSpec& s : options.playlist) wantsDemo |= s.kind == SOURCE_DEMO;
    std::vector<StereoFrame> tune;
    if (wantsDemo) tune = renderDemoTune();

    // Large and shared with SDL's audio thread: on the heap, for the whole run.
    auto playback = std::make_unique<Playback>();
    playback->playlist = options.playlist;
    playback->loop = options.loop;
    playback->tune = &tune;
    playback->rawFd = 0;
    playback->output.wantSound = !options.mute;
    playback->output.extraDelayNs = options.delayMs * MS;
    playback->output.wantBufferFrames = static_cast<uint32_t>(options.bufferFrames);

    auto* first = static_cast<int16_t*>(AllocVec(BLOCK_BYTES, MEMF_PUBLIC | MEMF_CLEAR));
    auto* second = static_cast<int16_t*>(AllocVec(BLOCK_BYTES, MEMF_PUBLIC | MEMF_CLEAR));
    BYTE eventSignal = AllocSignal(-1);
    PlayerState state;
    PortServer& server = state.server;
    OpenPortResult opened = (first && second && eventSignal >= 0) ? openPlayerPort(server)
                                                                  : PORT_FAILED;
    if (opened != PORT_OPEN) {
        if (opened == PORT_TAKEN) refuseTakenPort();
        else reportFailure("cannot make its port, sample blocks or signal");
        if (eventSignal >= 0) FreeSignal(eventSignal);
        FreeVec(second);
        FreeVec(first);
        return 1;
    }
    initFeeder(state.feeder, first, second);
    state.gain.mode = options.gain;
    state.gain.fixedDb = options.gainDb;
    state.playback = playback.get();
    FeedThread feeding;
    playback->wake = &feeding.wake;
    startPlayback(*playback, monotonicNs());
    if (playback->finished) {
        // Nothing could be played (the messages said why): no visualiser is started.
        int code = playback->exitCode;
        bool failed = playback->lastFailed && !playback->stoppedBy;
        stopPlayback(*playback);
        closePlayerPort(server);
        FreeSignal(eventSignal);
        FreeVec(second);
        FreeVec(first);
        if (failed) showFailureBox(playback->lastError);
        return code;
    }
    state.titlesShown = playback->titleChanges;
    ULONG eventMask = 1u << eventSignal;
    startFeedThread(feeding, state, mainTask, eventMask);
    fprintf(stderr, "amp-player: ready, port \"%s\"\n", PLAYER_PORT_NAME);
    VisualiserLaunch visualiser;
    bool visualiserFailed = false;
    // What ended the player, for the box shown once everything has stopped (not with the
    // music still playing behind it).
    std::string failure;
    if (options.visualise) {
        if (!startVisualiser(visualiser, visualiserProgram(), options.visualiserArgs, mainTask,
                             eventMask, failure)) {
            fprintf(stderr, "amp-player: %s\n", failure.c_str());
            visualiserFailed = true;
        }
    }

    bool quitting = false;
    int64_t quitDeadline = 0;
    int exitCode = 0;
    const ULONG waitMask = portSignalMask(server) | SIGBREAKF_CTRL_C | eventMask;
    for (;;) {
        ULONG got = Wait(waitMask);
        int64_t now = monotonicNs();
        std::lock_guard<std::mutex> g(state.lock);
        serveMessages(server, currentBlock(state.feeder), playback->title);
        bool quitNow = false;
        if ((got & SIGBREAKF_CTRL_C) && !quitting) {
            quitting = quitNow = true;
            exitCode = 0;
        } else if (visualiserFailed && !quitting) {
            quitting = quitNow = true;
            exitCode = 1;
        } else if (options.visualise && !quitting && visualiserEnded(visualiser)) {
            quitting = true;  // it has gone: no one to ask
            quitDeadline = now + QUIT_WAIT;
            server.ending = true;
        } else if (playback->finished && !quitting) {
            quitting = quitNow = true;
            exitCode = playback->exitCode;
            fprintf(stderr, "amp-player: the playlist has played\n");
            // Its last entry could not be played: nothing else was left.
            if (playback->lastFailed && !playback->stoppedBy) failure = playback->lastError;
        }
        if (quitNow) {
            server.ending = true;
            quitDeadline = now + QUIT_WAIT;
            if (askVisualiserToQuit(server))
                fprintf(stderr, "amp-player: asking visualiser pid %ld to quit\n",
                        static_cast<long>(server.visualiser.process.pid));
        }
        if (got & eventMask) checkVisualiser(server);  // at least every EVENT_PERIOD_NS
        if (quitting && (!server.visualiser.registered || now >= quitDeadline)) break;
    }

    // A visualiser of ours has had its Ctrl-C: its exit code is the player's.
    if (options.visualise && !visualiserFailed) exitCode = finishVisualiser(visualiser, 3000);
    stopFeedThread(feeding);
    // A break that ended a wait for a pipe ends the player as it ends any waiting program.
    if (playback->stoppedBy) exitCode = 128 + playback->stoppedBy;
    stopPlayback(*playback);
    closePlayerPort(server);
    FreeSignal(eventSignal);
    FreeVec(second);
    FreeVec(first);
    if (SDL_WasInit(SDL_INIT_AUDIO)) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    if (!failure.empty()) showFailureBox(failure);
    return exitCode;
}

}  // namespace

int main(int argc, char** argv) {
    hostedExecStartup();
    mainTask = FindTask(nullptr);
    routeBreakSignalsTo(mainTask);

    PlayerOptions options;
    std::string error;
    if (!parseCommandLine(argc, argv, options, error)) {
        fprintf(stderr, "amp-player: %s\n\n%s", error.c_str(), usageText());
        showFailureBox(error);
        Exit(2);
    }
    if (options.help) {
        fputs(usageText(), stdout);
        Exit(0);
    }
    if (options.version) {
        fputs(versionText(), stdout);
        Exit(0);
    }
    if (options.probe) Exit(FindPort(PLAYER_PORT_NAME) ? 0 : 1);
    if (options.listSources) Exit(listSources());
    Exit(runPlayer(options));
}
