// A requester is also one line on standard error, so that a failure is seen where the program
// was started; where the text speaks of the original desktop's player, one more line says
// what to do with ours.
#include <cstring>
#include <string>

#include "control/lifecycle.h"
#include "platform/dos/dos.h"
#include "platform/intuition/intuition.h"

namespace {

struct RequesterHint {
    const char* text;
    const char* hint;
};

const RequesterHint hints[] = {
    {"Could not find message port!\nAmigaAMP probably not running.",
     "start amp-player first (amp-player --capture --visualise shows what the desktop plays)"},
    {"Plugin rejected by AmigaAMP!\nPerhaps there's another one running.",
     "amp-player shows one visualiser at a time: end the other glowfield first"},
    {"Cannot allocate the message for AmigaAMP!",
     "the memory shared with amp-player is full: end amp-player and glowfield, then start them "
     "again"},
};

void say(const std::string& line) { FPuts(ErrorOutput(), ("glowfield: " + line + "\n").c_str()); }

}  // namespace

void showRequester(CONST_STRPTR text, CONST_STRPTR button) {
    std::string line = text;
    for (char& c : line)
        if (c == '\n') c = ' ';
    say(line);
    for (const RequesterHint& h : hints)
        if (strcmp(h.text, text) == 0) say(h.hint);
    EasyStruct es = {sizeof(EasyStruct), 0, "AmigaAMP Plugin", text, button};
    EasyRequestArgs(nullptr, &es, nullptr, nullptr);
}
