// EasyRequestArgs: a modal message box with the requester's gadgets, shown by the UI thread.
// For tests (HOSTED_REQUESTER=stderr) and where there is no display the requester is one line
// on standard error instead, answered at once as if its first gadget had been chosen.
// A break (Ctrl-C, SIGTERM) that reaches the asking task while the box is up closes the box
// and answers the same way, so that a program waiting on a requester can still be stopped.
#include <SDL2/SDL.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/exec/hosted_exec.h"
#include "platform/host/hosted.h"
#include "platform/intuition/hosted_window.h"
#include "platform/intuition/requester_text.h"
#include "platform/intuition/ui_thread.h"
#include "platform/host/write_all.h"

namespace {

bool requestersOnStderr() {
    static const bool onStderr = [] {
        const char* v = getenv("HOSTED_REQUESTER");
        return v && strcmp(v, "stderr") == 0;
    }();
    return onStderr;
}

// The gadgets are numbered 1, 2, ... from the left, and the rightmost is 0.
LONG gadgetResult(size_t index, size_t count) { return static_cast<LONG>((index + 1) % count); }

// SDL shows the box in a child process that the showing thread starts (a fork on X11, zenity
// elsewhere) and waits for; ending that child closes the box. While the UI thread shows the
// box it starts nothing else, so its children are the box. False when the system cannot say
// which they are.
bool endMessageBoxProcesses(pid_t showingThread) {
    std::string path = "/proc/self/task/" + std::to_string(showingThread) + "/children";
    FILE* f = fopen(path.c_str(), "re");
    if (!f) return false;
    long child;
    while (fscanf(f, "%ld", &child) == 1) kill(static_cast<pid_t>(child), SIGKILL);
    fclose(f);
    return true;
}

// True on the UI thread while it shows a box: a process forked then is the box's.
thread_local bool showingBox = false;

// In the child of a fork: the box's own process ends with the thread that started it, so
// that a program killed outright leaves no box behind.
void boxEndsWithItsProgram() {
    if (showingBox) prctl(PR_SET_PDEATHSIG, SIGKILL);
}

// Shows the box on the UI thread while the asking task waits for it or for a break. True
// when the box was shown and answered (`chosen` set); false with `broken` set when a break
// closed it, and false alone when SDL could not show it.
bool showMessageBox(const SDL_MessageBoxData& box, int* chosen, bool* broken) {
    *broken = false;
    Task* asking = hostedui::onUiThread() ? nullptr : FindTask(nullptr);
    if (!asking) {
        bool shown = false;
        hostedui::call([&] { shown = SDL_ShowMessageBox(&box, chosen) == 0; });
        return shown;
    }
    if (SetSignal(0, 0) & SIGBREAKF_CTRL_C) {
        *broken = true;
        return false;
    }
    static std::once_flag atFork;
    std::call_once(atFork, [] { pthread_atfork(nullptr, nullptr, boxEndsWithItsProgram); });
    std::atomic<bool> finished{false};
    std::atomic<pid_t> showingThread{0};
    bool shown = false;
    std::thread waiter([&] {
        hostedui::call([&] {
            showingThread = gettid();
            showingBox = true;
            shown = SDL_ShowMessageBox(&box, chosen) == 0;
            showingBox = false;
        });
        finished = true;
        hostedInterruptSignal(asking, SIGF_SINGLE);
    });
    bool canEnd = true;
    while (!finished) {
        if (Wait(SIGF_SINGLE | SIGBREAKF_CTRL_C) & SIGBREAKF_CTRL_C) *broken = true;
        // The box may not be up yet when the break comes: end it until it has gone. Where
        // its process cannot be found, the box waits for the user as before.
        while (*broken && canEnd && !finished) {
            if (pid_t thread = showingThread) canEnd = endMessageBoxProcesses(thread);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    waiter.join();
    SetSignal(0, SIGF_SINGLE);
    // The break stays the task's to see: the requester answered it, it did not consume it.
    if (*broken) SetSignal(SIGBREAKF_CTRL_C, SIGBREAKF_CTRL_C);
    return shown && !*broken;
}

}  // namespace

LONG EasyRequestArgs(Window* window, const EasyStruct* es, ULONG* idcmpPtr, const APTR args) {
    (void)idcmpPtr;  // no IDCMP classes end these requesters
    if (!es) return 0;
    const char* title = es->es_Title ? es->es_Title : "System Request";
    const uintptr_t* argv = static_cast<const uintptr_t*>(args);
    size_t used = 0;
    std::string text = formatRequesterText(es->es_TextFormat ? es->es_TextFormat : "", argv, &used);
    std::string gadgetText = formatRequesterText(es->es_GadgetFormat ? es->es_GadgetFormat : "",
                                                 argv ? argv + used : nullptr, &used);
    std::vector<std::string> gadgets = splitGadgets(gadgetText);
    hosted::trace("EasyRequestArgs", title);

    if (!requestersOnStderr() && hostedui::available()) {
        std::vector<SDL_MessageBoxButtonData> buttons(gadgets.size());
        for (size_t i = 0; i < gadgets.size(); ++i) {
            buttons[i].buttonid = static_cast<int>(gadgetResult(i, gadgets.size()));
            buttons[i].text = gadgets[i].c_str();
            buttons[i].flags = 0;
            if (i == 0) buttons[i].flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
            if (i + 1 == gadgets.size()) buttons[i].flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
        }
        int chosen = -1;
        bool broken = false;
        SDL_MessageBoxData box = {};
        box.flags = SDL_MESSAGEBOX_INFORMATION;
        HostedWindow* hw = window ? hostedOf(window) : nullptr;
        box.window = hw ? hw->sdl : nullptr;
        box.title = title;
        box.message = text.c_str();
        box.numbuttons = static_cast<int>(buttons.size());
        box.buttons = buttons.data();
        bool shown = showMessageBox(box, &chosen, &broken);
        if (broken) return gadgetResult(0, gadgets.size());
        // Closed by the window system without a gadget: the rightmost (cancelling) answer.
        if (shown) return chosen < 0 ? 0 : chosen;
    }
    writeAll(2, requesterLine(title, text, gadgetText));
    return gadgetResult(0, gadgets.size());
}
