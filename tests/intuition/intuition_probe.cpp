// A small program for the tests that need a process of its own (an environment read once, no
// display, another display): it reports the public screen or shows a requester.
//   intuition_probe screen               -> "screen <w>x<h> depth <d> bpp <b> mode-depth <m>"
//   intuition_probe request <title> <text> <gadgets> [<argument for %s>]   -> "result <n>"
#include <cstdio>
#include <cstring>

#include "platform/cybergraphics/cybergraphics.h"
#include "platform/graphics/graphics.h"
#include "platform/intuition/intuition.h"

int main(int argc, char** argv) {
    if (argc >= 2 && strcmp(argv[1], "screen") == 0) {
        Screen* pub = LockPubScreen(nullptr);
        if (!pub) {
            printf("no screen\n");
            return 0;
        }
        printf("screen %dx%d depth %d bpp %d mode-depth %u\n", pub->Width, pub->Height,
               pub->BitMap.Depth, pub->RastPort.BitMap->BytesPerPixel,
               GetCyberIDAttr(CYBRIDATTR_DEPTH, GetVPModeID(&pub->ViewPort)));
        UnlockPubScreen(nullptr, pub);
        return 0;
    }
    if (argc >= 5 && strcmp(argv[1], "request") == 0) {
        EasyStruct es = {sizeof(EasyStruct), 0, argv[2], argv[3], argv[4]};
        uintptr_t args[] = {reinterpret_cast<uintptr_t>(argc >= 6 ? argv[5] : "")};
        LONG result = EasyRequestArgs(nullptr, &es, nullptr, args);
        printf("result %d\n", static_cast<int>(result));
        fflush(stdout);
        return 0;
    }
    fprintf(stderr, "usage: intuition_probe screen | request <title> <text> <gadgets> [<arg>]\n");
    return 2;
}
