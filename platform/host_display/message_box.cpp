// A message box of the window system, shown by the UI thread while the asking task waits for
// it or for a break (Ctrl-C, SIGTERM), which closes the box.
#include "platform/host_display/message_box.h"

#include <SDL2/SDL.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

#include "platform/exec/hosted_exec.h"
#include "platform/host_display/ui_thread.h"

namespace {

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

// Shows the box on the UI thread while the asking task waits for it or for a break.
bool showBox(const SDL_MessageBoxData& box, int* chosen, bool* broken) {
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

MessageBoxAnswer showMessageBox(SDL_Window* parent, const char* title, const char* text,
                                const std::vector<MessageBoxButton>& buttons) {
    std::vector<SDL_MessageBoxButtonData> data(buttons.size());
    for (size_t i = 0; i < buttons.size(); ++i) {
        data[i].buttonid = buttons[i].answer;
        data[i].text = buttons[i].text;
        data[i].flags = 0;
        if (i == 0) data[i].flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
        if (i + 1 == buttons.size()) data[i].flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
    }
    SDL_MessageBoxData box = {};
    box.flags = SDL_MESSAGEBOX_INFORMATION;
    box.window = parent;
    box.title = title;
    box.message = text;
    box.numbuttons = static_cast<int>(data.size());
    box.buttons = data.data();
    MessageBoxAnswer answer{false, false, -1};
    answer.shown = showBox(box, &answer.chosen, &answer.broken);
    return answer;
}
