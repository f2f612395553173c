// Opening and closing the display: a window on the desktop or a custom full-screen screen
// with its window, the off-screen bitmap GL draws into and the GL context bound to it.
#include "display/display_surface.h"

#include "config/settings.h"
#include "display/texture.h"
#include "platform/cybergraphics/cybergraphics.h"
#include "platform/dos/dos.h"
#include "platform/graphics/graphics.h"
#include "platform/intuition/intuition.h"
#include "platform/tinygl/tinygl.h"

// Zeroed at start. A null pointer means that part is not open, and the closing functions rely on
// this.
DisplaySurface displaySurface;

namespace {

// A full-screen size that no mode of the monitor can show is replaced, as a whole, by this one.
constexpr LONG kFallbackWidth = 320;
constexpr LONG kFallbackHeight = 240;
constexpr ULONG kUnknownAttr = 0xFFFFFFFFu;

// The window manager may resize the window: its new size arrives as IDCMP_NEWSIZE.
constexpr ULONG kWindowedIDCMP = IDCMP_MOUSEBUTTONS | IDCMP_MOUSEMOVE | IDCMP_CLOSEWINDOW |
                                 IDCMP_RAWKEY | IDCMP_VANILLAKEY | IDCMP_INTUITICKS |
                                 IDCMP_NEWSIZE;  // 0x60061A
constexpr ULONG kFullScreenIDCMP = IDCMP_MOUSEBUTTONS | IDCMP_MOUSEMOVE | IDCMP_RAWKEY |
                                   IDCMP_VANILLAKEY;                                  // 0x200418
constexpr ULONG kWindowedFlags = WFLG_SIZEGADGET | WFLG_DEPTHGADGET | WFLG_ACTIVATE;  // 0x1005
constexpr ULONG kFullScreenFlags = WFLG_ACTIVATE;                                     // 0x1000
constexpr ULONG kBitMapFlags = BMF_CLEAR | BMF_DISPLAYABLE | BMF_MINPLANES;           // 0x13

// Tag data is 32 bits wide: a signed value goes in as its 32-bit pattern.
uintptr_t longData(LONG v) { return static_cast<ULONG>(v); }

Window* openWindowed(LONG width, LONG height) {
    const TagItem tags[] = {
        {WA_Left, longData(pluginSettings.left)},
        {WA_Top, longData(pluginSettings.top)},
        {WA_Width, longData(width)},
        {WA_Height, longData(height)},
        {WA_ReportMouse, TRUE},
        {WA_IDCMP, kWindowedIDCMP},
        {WA_Flags, kWindowedFlags},
        {WA_Activate, TRUE},
        {WA_DragBar, TRUE},
        {WA_SizeGadget, TRUE},
        {WA_RMBTrap, TRUE},
        {WA_Borderless, TRUE},
        {WA_Backdrop, longData(pluginSettings.backdrop)},
        {TAG_DONE, 0},
    };
    return OpenWindowTagList(nullptr, tags);
}

Window* openFullScreen(LONG width, LONG height, Screen* screen) {
    // The window covers the custom screen from its top left corner, with no drag bar and no saved
    // position.
    const TagItem tags[] = {
        {WA_Left, 0},
        {WA_Top, 0},
        {WA_Width, longData(width)},
        {WA_Height, longData(height)},
        {WA_ReportMouse, TRUE},
        {WA_IDCMP, kFullScreenIDCMP},
        {WA_Flags, kFullScreenFlags},
        {WA_Activate, TRUE},
        {WA_RMBTrap, TRUE},
        {WA_Borderless, TRUE},
        {WA_Backdrop, TRUE},
        {WA_CustomScreen, reinterpret_cast<uintptr_t>(screen)},
        {TAG_DONE, 0},
    };
    return OpenWindowTagList(nullptr, tags);
}

ULONG bestMode(LONG width, LONG height, ULONG depth) {
    const TagItem modeTags[] = {
        {CYBRBIDTG_NominalWidth, longData(width)},
        {CYBRBIDTG_NominalHeight, longData(height)},
        {CYBRBIDTG_Depth, depth},
        {TAG_DONE, 0},
    };
    return BestCModeIDTagList(modeTags);
}

// The mode can show width x height: the monitor holds the whole picture in it.
bool modeHolds(ULONG modeId, LONG width, LONG height) {
    if (modeId == INVALID_ID || width <= 0 || height <= 0) return false;
    ULONG w = GetCyberIDAttr(CYBRIDATTR_WIDTH, modeId);
    ULONG h = GetCyberIDAttr(CYBRIDATTR_HEIGHT, modeId);
    return w != kUnknownAttr && h != kUnknownAttr && w >= static_cast<ULONG>(width) &&
           h >= static_cast<ULONG>(height);
}

// The custom screen for full-screen mode in the public screen's depth (16 to 32, else 16). A
// size the monitor cannot show becomes 320 x 240, both sides together, so that the picture
// keeps a proportion the monitor can fill; the size used is written back.
Screen* openCustomScreen(LONG* width, LONG* height, Screen* publicScreen) {
    ULONG depth = GetCyberIDAttr(CYBRIDATTR_DEPTH, GetVPModeID(&publicScreen->ViewPort));
    if (depth < 16 || depth > 32) depth = 16;
    ULONG modeId = bestMode(*width, *height, depth);
    if (!modeHolds(modeId, *width, *height)) {
        *width = kFallbackWidth;
        *height = kFallbackHeight;
        modeId = bestMode(*width, *height, depth);
    }
    const TagItem screenTags[] = {
        {SA_Width, longData(*width)},
        {SA_Height, longData(*height)},
        {SA_Depth, depth},
        {SA_Type, CUSTOMSCREEN},
        {SA_Quiet, TRUE},
        {SA_ShowTitle, FALSE},
        {SA_DisplayID, modeId},
        {TAG_DONE, 0},
    };
    return OpenScreenTagList(nullptr, screenTags);
}

// Call this after closeWindow: Intuition cannot close a screen that still has a window on it.
void closeCustomScreen() {
    if (displaySurface.screen) {
        CloseScreen(displaySurface.screen);
        displaySurface.screen = nullptr;
    }
}

void closeWindow() {
    if (displaySurface.window) {
        CloseWindow(displaySurface.window);
        displaySurface.window = nullptr;
    }
}

}  // namespace

LONG openDisplay(LONG width, LONG height, LONG fullScreen) {
    const TagItem glTags[] = {{GLCTX_Samples, static_cast<ULONG>(pluginSettings.antialias)},
                              {TAG_DONE, 0}};
    displaySurface.glContext = CreateGLContextTagList(glTags);
    if (!displaySurface.glContext) {
        Printf("Cannot initialize GL!\n");
        return -1;
    }
    Screen* publicScreen = LockPubScreen(nullptr);
    if (!publicScreen) {
        Printf("Cannot find pub screen!\n");
        return -1;
    }
    if (fullScreen) {
        displaySurface.screen = openCustomScreen(&width, &height, publicScreen);
        if (!displaySurface.screen) {
            UnlockPubScreen(nullptr, publicScreen);
            return -1;
        }
        displaySurface.window = openFullScreen(width, height, displaySurface.screen);
    } else {
        displaySurface.window = openWindowed(width, height);
    }
    if (!displaySurface.window) {
        closeCustomScreen();
        UnlockPubScreen(nullptr, publicScreen);
        return -1;
    }
    // Depth and format always follow the public screen, whose format GL's pixels are read in.
    displaySurface.bitmap = AllocBitMap(static_cast<ULONG>(width), static_cast<ULONG>(height),
                                        publicScreen->BitMap.Depth, kBitMapFlags,
                                        publicScreen->RastPort.BitMap);
    if (!displaySurface.bitmap) {
        Printf("Cannot allocate memory for bitmap!\n");
        closeWindow();
        closeCustomScreen();
        UnlockPubScreen(nullptr, publicScreen);
        return -1;
    }
    if (!BindGLContextToBitMap(displaySurface.glContext, displaySurface.bitmap)) {
        Printf("Cannot create context!\n");
        closeWindow();
        FreeBitMap(displaySurface.bitmap);
        displaySurface.bitmap = nullptr;
        closeCustomScreen();
        UnlockPubScreen(nullptr, publicScreen);
        return -1;
    }
    glViewport(0.0f, 0.0f, static_cast<GLfloat>(width), static_cast<GLfloat>(height));
    pluginSettings.width = width;
    pluginSettings.height = height;
    UnlockPubScreen(nullptr, publicScreen);
    return 0;
}

// Takes down a complete or a partial display, and a second call finds only nulls. The window goes
// before its screen, and the context lets go of the bitmap before the bitmap is freed.
void closeDisplay() {
    closeWindow();
    closeCustomScreen();
    if (displaySurface.bitmap) {
        if (displaySurface.glContext) ReleaseGLContextBitMap(displaySurface.glContext);
        FreeBitMap(displaySurface.bitmap);
        displaySurface.bitmap = nullptr;
    }
    if (displaySurface.glContext) {
        DestroyGLContext(displaySurface.glContext);
        displaySurface.glContext = nullptr;
    }
}

LONG followWindowSize() {
    Window* window = displaySurface.window;
    BitMap* old = displaySurface.bitmap;
    if (!window || displaySurface.screen || !old || !displaySurface.glContext) return 0;
    const LONG width = window->Width, height = window->Height;
    if (width <= 0 || height <= 0) return 0;
    if (static_cast<ULONG>(width) == old->Width && static_cast<ULONG>(height) == old->Rows)
        return 0;
    Screen* publicScreen = LockPubScreen(nullptr);
    if (!publicScreen) {
        Printf("Cannot find pub screen!\n");
        return -1;
    }
    BitMap* bitmap = AllocBitMap(static_cast<ULONG>(width), static_cast<ULONG>(height),
                                 publicScreen->BitMap.Depth, kBitMapFlags,
                                 publicScreen->RastPort.BitMap);
    UnlockPubScreen(nullptr, publicScreen);
    if (!bitmap) {
        Printf("Cannot allocate memory for bitmap!\n");
        return -1;
    }
    // The same context moves to the new bitmap: its texture and GL state stay as they are.
    ReleaseGLContextBitMap(displaySurface.glContext);
    if (!BindGLContextToBitMap(displaySurface.glContext, bitmap)) {
        Printf("Cannot create context!\n");
        FreeBitMap(bitmap);
        // Drawing goes on at the old size; the old bitmap was bound a moment ago.
        BindGLContextToBitMap(displaySurface.glContext, old);
        return -1;
    }
    FreeBitMap(old);
    displaySurface.bitmap = bitmap;
    glViewport(0.0f, 0.0f, static_cast<GLfloat>(width), static_cast<GLfloat>(height));
    pluginSettings.width = width;
    pluginSettings.height = height;
    return 0;
}

void setInitialGLState() {
    glColorMaterial(GL_FRONT, GL_DIFFUSE);
    glEnable(GL_NORMALIZE);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glPolygonMode(GL_FRONT, GL_FILL);
}

LONG openStartupDisplay() {
    if (openDisplay(pluginSettings.width, pluginSettings.height, pluginSettings.fullScreen) != 0) {
        Printf("Cannot open any window\n");
        return 0;
    }
    loadTexture(pluginSettings.pictureFile, &backgroundTexture);
    setInitialGLState();
    displaySurface.windowSignal = 1u << displaySurface.window->UserPort->mp_SigBit;
    return 1;
}
