// EasyRequestArgs: a modal message box with the requester's gadgets, shown by the UI thread.
// For tests (HOSTED_REQUESTER=stderr) and where there is no display the requester is one line
// on standard error instead, answered at once as if its first gadget had been chosen.
// A break (Ctrl-C, SIGTERM) that reaches the asking task while the box is up closes the box
// and answers the same way, so that a program waiting on a requester can still be stopped.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/host/hosted.h"
#include "platform/host/write_all.h"
#include "platform/host_display/message_box.h"
#include "platform/host_display/ui_thread.h"
#include "platform/intuition/hosted_window.h"
#include "platform/intuition/requester_text.h"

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
        std::vector<MessageBoxButton> buttons(gadgets.size());
        for (size_t i = 0; i < gadgets.size(); ++i)
            buttons[i] = MessageBoxButton{gadgets[i].c_str(),
                                          static_cast<int>(gadgetResult(i, gadgets.size()))};
        HostedWindow* hw = window ? hostedOf(window) : nullptr;
        MessageBoxAnswer answer = showMessageBox(hw ? hw->host.sdl : nullptr, title, text.c_str(),
                                                 buttons);
        if (answer.broken) return gadgetResult(0, gadgets.size());
        // Closed by the window system without a gadget: the rightmost (cancelling) answer.
        if (answer.shown) return answer.chosen < 0 ? 0 : answer.chosen;
    }
    writeAll(2, requesterLine(title, text, gadgetText));
    return gadgetResult(0, gadgets.size());
}
