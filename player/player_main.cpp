// amp-player: the music player that the visualiser attaches to. One task does the work:
// it waits for its port, for Ctrl-C and for the ticker, which wakes it when the next block
// of the stream reaches the listener.
#include <SDL2/SDL.h>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/dos/dos.h"
#include "platform/exec/exec.h"
#include "platform/exec/hosted_exec.h"
#include "player/block_feeder.h"
#include "player/command_line.h"
#include "player/demo_tune.h"
#include "player/playback.h"
#include "player/port_server.h"
#include "player/ticker.h"

namespace {

Task* mainTask;

void breakHandler(int) {
    // An atomic OR and a futex wake: safe in a signal handler.
    if (mainTask) hostedInterruptSignal(mainTask, SIGBREAKF_CTRL_C);
}

void routeBreakSignals() {
    struct sigaction sa = {};
    sa.sa_handler = breakHandler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
}

constexpr int64_t MS = 1000000;
constexpr int64_t LIVENESS_PERIOD = 100 * MS;  // a dead visualiser is noticed well within 1 s
constexpr int64_t QUIT_WAIT = 2000 * MS;       // for the visualiser's deregistration

void refuseTakenPort() {
    fprintf(stderr,
            "amp-player: another player is already running here (its public port \"%s\" "
            "exists); end it first, or give this one its own HOSTED_ARENA\n",
            PLAYER_PORT_NAME);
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

    auto* first = static_cast<int16_t*>(AllocVec(BLOCK_BYTES, MEMF_PUBLIC | MEMF_CLEAR));
    auto* second = static_cast<int16_t*>(AllocVec(BLOCK_BYTES, MEMF_PUBLIC | MEMF_CLEAR));
    BYTE tickSignal = AllocSignal(-1);
    PortServer server;
    OpenPortResult opened = (first && second && tickSignal >= 0) ? openPlayerPort(server) : PORT_FAILED;
    if (opened != PORT_OPEN) {
        if (opened == PORT_TAKEN)
            refuseTakenPort();
        else
            fprintf(stderr, "amp-player: cannot make its port, sample blocks or signal\n");
        if (tickSignal >= 0) FreeSignal(tickSignal);
        FreeVec(second);
        FreeVec(first);
        return 1;
    }
    BlockFeeder feeder;
    initFeeder(feeder, first, second);

    Ticker ticker;
    ULONG tickMask = 1u << tickSignal;
    startTicker(ticker, mainTask, tickMask);

    int64_t now = monotonicNs();
    startPlayback(*playback, now);
    fprintf(stderr, "amp-player: ready, port \"%s\"\n", PLAYER_PORT_NAME);

    bool quitting = false;
    int64_t quitDeadline = 0;
    int exitCode = 0;
    int64_t lastLiveness = now;
    unsigned titleChanges = playback->titleChanges;
    ULONG waitMask = portSignalMask(server) | SIGBREAKF_CTRL_C | tickMask;

    for (;;) {
        ULONG got = Wait(waitMask);
        now = monotonicNs();
        bool quitNow = false;
        if ((got & SIGBREAKF_CTRL_C) && !quitting) {
            quitting = quitNow = true;
            exitCode = 0;
        }
        serveMessages(server, currentBlock(feeder), playback->title);

        pumpPlayback(*playback, now);
        if (playback->finished && !quitting) {
            quitting = quitNow = true;
            exitCode = playback->exitCode;
            fprintf(stderr, "amp-player: the playlist has played\n");
        }
        if (quitNow) {
            quitDeadline = now + QUIT_WAIT;
            if (askVisualiserToQuit(server))
                fprintf(stderr, "amp-player: asking visualiser pid %ld to quit\n",
                        static_cast<long>(server.visualiser.pid));
        }
        if (feedBlock(feeder, playback->ring, heardPosition(playback->output, now)))
            publishBlock(server, currentBlock(feeder));
        if (playback->titleChanges != titleChanges) {
            titleChanges = playback->titleChanges;
            publishTitle(server, playback->title);
        }
        if (now - lastLiveness >= LIVENESS_PERIOD) {
            lastLiveness = now;
            checkVisualiser(server);
        }
        if (quitting && (!server.visualiser.registered || now >= quitDeadline)) break;

        int64_t wake = now + LIVENESS_PERIOD;
        if (!playback->finished)
            wake = std::min(wake, timeWhenHeard(playback->output, nextBlockStart(feeder), now));
        if (quitting) wake = std::min(wake, quitDeadline);
        // Never spin: a moment already reached is looked at again half a millisecond on.
        armTicker(ticker, std::max(wake, now + MS / 2));
    }

    stopTicker(ticker);
    stopPlayback(*playback);
    closePlayerPort(server);
    FreeSignal(tickSignal);
    FreeVec(second);
    FreeVec(first);
    if (SDL_WasInit(SDL_INIT_AUDIO)) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return exitCode;
}

}  // namespace

int main(int argc, char** argv) {
    hostedExecStartup();
    mainTask = FindTask(nullptr);
    routeBreakSignals();

    PlayerOptions options;
    std::string error;
    if (!parseCommandLine(argc, argv, options, error)) {
        fprintf(stderr, "amp-player: %s\n\n%s", error.c_str(), usageText());
        Exit(2);
    }
    if (options.help) {
        fputs(usageText(), stdout);
        Exit(0);
    }
    if (options.probe) Exit(FindPort(PLAYER_PORT_NAME) ? 0 : 1);
    Exit(runPlayer(options));
}
