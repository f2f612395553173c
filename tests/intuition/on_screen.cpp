/*
 * Gives a test its own X display and arena, opens windows and screens from tag lists, and reads
 * back what arrives at a window's port. setUpOnScreen has to succeed first, because the other
 * helpers work on the display it starts. Messages are copied into plain values before being
 * replied to, so a result outlives the window it came from.
 */
#include "tests/intuition/on_screen.h"

#include "platform/cybergraphics/cybergraphics.h"

#include <chrono>
#include <thread>

#include "platform/exec/exec.h"
#include "tests/support/test_arena.h"
#include "tests/support/virtual_display.h"

bool setUpOnScreen(const char* tag, const char* geometry) {
    // Without a display the arena is left alone too, so a false return has set up nothing for the
    // tag.
    if (useOwnVirtualDisplay(geometry).empty()) return false;
    useOwnArena(tag);
    return true;
}

Window* openTestWindow(LONG left, LONG top, LONG width, LONG height, ULONG idcmp,
                       std::initializer_list<TagItem> extra) {
    std::vector<TagItem> tags = {
        {WA_Left, static_cast<ULONG>(left)},
        {WA_Top, static_cast<ULONG>(top)},
        {WA_Width, static_cast<ULONG>(width)},
        {WA_Height, static_cast<ULONG>(height)},
        {WA_IDCMP, idcmp},
        {WA_Borderless, TRUE},
        {WA_Activate, TRUE},
        {WA_RMBTrap, TRUE},
    };
    // The extra tags must go in before TAG_DONE, which ends the list for whoever reads it.
    tags.insert(tags.end(), extra.begin(), extra.end());
    tags.push_back({TAG_DONE, 0});
    return OpenWindowTagList(nullptr, tags.data());
}

std::vector<Received> collectMessages(Window* window, ULONG classes, size_t count, int timeoutMs) {
    std::vector<Received> got;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // The deadline is checked before each GetMsg, so a count or timeout of 0 takes nothing from
    // the port. A result shorter than count means that time ran out.
    while (got.size() < count && std::chrono::steady_clock::now() < deadline) {
        auto* m = reinterpret_cast<IntuiMessage*>(GetMsg(window->UserPort));
        if (!m) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        // The fields are read before ReplyMsg, which hands the message back to its sender.
        // Messages of other classes are replied to and lost to later calls.
        if (m->Class & classes)
            got.push_back({m->Class, m->Code, m->Qualifier, m->MouseX, m->MouseY});
        ReplyMsg(&m->ExecMessage);
    }
    return got;
}

void drainPort(Window* window) {
    while (Message* m = GetMsg(window->UserPort)) ReplyMsg(m);
}

bool xdotool(std::initializer_list<std::string> args) {
    std::vector<std::string> argv{"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    return runTool(argv) == 0;
}

unsigned long onlyWindowId() {
    std::vector<XWindowInfo> w = waitForViewableWindows(1);
    return w.size() == 1 ? w[0].id : 0;
}

Screen* openTestScreen(LONG w, LONG h) {
    // The size is given twice: here it only picks a mode, below it is the screen's own size, which
    // may be smaller than the mode.
    const TagItem modeTags[] = {{CYBRBIDTG_NominalWidth, static_cast<ULONG>(w)},
                                {CYBRBIDTG_NominalHeight, static_cast<ULONG>(h)},
                                {CYBRBIDTG_Depth, 24},
                                {TAG_DONE, 0}};
    const TagItem screenTags[] = {{SA_Width, static_cast<ULONG>(w)},
                                  {SA_Height, static_cast<ULONG>(h)},
                                  {SA_Depth, 24},
                                  {SA_Type, CUSTOMSCREEN},
                                  {SA_DisplayID, BestCModeIDTagList(modeTags)},
                                  {TAG_DONE, 0}};
    return OpenScreenTagList(nullptr, screenTags);
}
