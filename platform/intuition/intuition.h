// intuition.library on SDL2: the desktop as the default public screen, custom screens as
// display modes, borderless windows with their input port, and requesters.
// One UI thread owns SDL; calls from tasks are handed to it and waited for.
#pragma once
#include "platform/exec/exec.h"
#include "platform/graphics/graphics.h"
#include "platform/utility/tagitem.h"

struct Window;

struct Screen {
    WORD LeftEdge, TopEdge;
    WORD Width, Height;
    struct ViewPort ViewPort;
    struct RastPort RastPort;  // RastPort.BitMap points at BitMap below: the friend bitmap
    struct BitMap BitMap;      // Depth: the screen's depth
    void* hostedScreen;        // platform-private
};

struct Window {
    WORD LeftEdge, TopEdge;
    WORD Width, Height;
    WORD MouseY, MouseX;  // relative to the window's top-left corner
    ULONG Flags;
    ULONG IDCMPFlags;
    struct Screen* WScreen;
    struct RastPort* RPort;
    MsgPort* UserPort;   // signal allocated on the opening task
    void* hostedWindow;  // platform-private
};

#pragma pack(push, 2)
struct IntuiMessage {
    Message ExecMessage;
    ULONG Class;
    UWORD Code;
    UWORD Qualifier;
    ULONG IAddress;
    WORD MouseX, MouseY;
    ULONG Seconds, Micros;
    Window* IDCMPWindow;  // of the receiving process only
};
#pragma pack(pop)

struct EasyStruct {
    ULONG es_StructSize;
    ULONG es_Flags;
    CONST_STRPTR es_Title;
    CONST_STRPTR es_TextFormat;
    CONST_STRPTR es_GadgetFormat;
};

// IDCMP classes
enum : ULONG {
    IDCMP_SIZEVERIFY = 0x00000001,
    IDCMP_NEWSIZE = 0x00000002,
    IDCMP_REFRESHWINDOW = 0x00000004,
    IDCMP_MOUSEBUTTONS = 0x00000008,
    IDCMP_MOUSEMOVE = 0x00000010,
    IDCMP_GADGETDOWN = 0x00000020,
    IDCMP_GADGETUP = 0x00000040,
    IDCMP_REQSET = 0x00000080,
    IDCMP_MENUPICK = 0x00000100,
    IDCMP_CLOSEWINDOW = 0x00000200,
    IDCMP_RAWKEY = 0x00000400,
    IDCMP_ACTIVEWINDOW = 0x00040000,
    IDCMP_INACTIVEWINDOW = 0x00080000,
    IDCMP_VANILLAKEY = 0x00200000,
    IDCMP_INTUITICKS = 0x00400000,
};

// Mouse button codes
enum : UWORD {
    IECODE_UP_PREFIX = 0x80,
    SELECTDOWN = 0x68,
    SELECTUP = 0xE8,
    MENUDOWN = 0x69,
    MENUUP = 0xE9,
    MIDDLEDOWN = 0x6A,
    MIDDLEUP = 0xEA,
    RAWKEY_NM_WHEEL_UP = 0x7A,
    RAWKEY_NM_WHEEL_DOWN = 0x7B,
};

// Qualifiers
enum : UWORD {
    IEQUALIFIER_LSHIFT = 0x0001,
    IEQUALIFIER_RSHIFT = 0x0002,
    IEQUALIFIER_CAPSLOCK = 0x0004,
    IEQUALIFIER_CONTROL = 0x0008,
    IEQUALIFIER_LALT = 0x0010,
    IEQUALIFIER_RALT = 0x0020,
    IEQUALIFIER_REPEAT = 0x0200,
};

// Window flags
enum : ULONG {
    WFLG_SIZEGADGET = 0x00000001,
    WFLG_DRAGBAR = 0x00000002,
    WFLG_DEPTHGADGET = 0x00000004,
    WFLG_CLOSEGADGET = 0x00000008,
    WFLG_BACKDROP = 0x00000100,
    WFLG_REPORTMOUSE = 0x00000200,
    WFLG_BORDERLESS = 0x00000800,
    WFLG_ACTIVATE = 0x00001000,
    WFLG_RMBTRAP = 0x00010000,
};

// Window tags
enum : Tag {
    WA_Dummy = TAG_USER + 99,
    WA_Left = WA_Dummy + 1,
    WA_Top = WA_Dummy + 2,
    WA_Width = WA_Dummy + 3,
    WA_Height = WA_Dummy + 4,
    WA_IDCMP = WA_Dummy + 7,
    WA_Flags = WA_Dummy + 8,
    WA_Title = WA_Dummy + 11,
    WA_CustomScreen = WA_Dummy + 13,
    WA_SizeGadget = WA_Dummy + 30,
    WA_DragBar = WA_Dummy + 31,
    WA_DepthGadget = WA_Dummy + 32,
    WA_CloseGadget = WA_Dummy + 33,
    WA_Backdrop = WA_Dummy + 34,
    WA_ReportMouse = WA_Dummy + 35,
    WA_Borderless = WA_Dummy + 37,
    WA_Activate = WA_Dummy + 38,
    WA_RMBTrap = WA_Dummy + 39,
};

// Screen tags
enum : Tag {
    SA_Dummy = TAG_USER + 32,
    SA_Left = SA_Dummy + 1,
    SA_Top = SA_Dummy + 2,
    SA_Width = SA_Dummy + 3,
    SA_Height = SA_Dummy + 4,
    SA_Depth = SA_Dummy + 5,
    SA_DisplayID = SA_Dummy + 18,
    SA_ShowTitle = SA_Dummy + 21,
    SA_Quiet = SA_Dummy + 22,
    SA_Type = SA_Dummy + 13,
};
enum : UWORD { PUBLICSCREEN = 0x0002, CUSTOMSCREEN = 0x000F };

// The default public screen (name null or "Workbench") is the desktop: its size, its display
// mode in ViewPort, its depth in BitMap, which RastPort.BitMap points at (the friend for
// bitmaps in the desktop's pixel format). Null on failure or for another name.
Screen* LockPubScreen(CONST_STRPTR name);
void UnlockPubScreen(CONST_STRPTR name, Screen* screen);
// A custom screen (tags only: SA_Width, SA_Height, SA_Depth, SA_Type CUSTOMSCREEN, SA_Quiet,
// SA_ShowTitle, SA_DisplayID) is a display mode of the desktop's monitor; it shows once a
// window is opened on it. Null for an unknown SA_DisplayID (INVALID_ID included).
Screen* OpenScreenTagList(const void* newScreen, const TagItem* tagList);
// FALSE (and nothing closed) while windows are open on it.
BOOL CloseScreen(Screen* screen);
// Tags only. On the desktop: a window at WA_Left/WA_Top of WA_Width x WA_Height, without a
// frame when WA_Borderless; WA_Backdrop keeps it behind the other windows; WA_SizeGadget lets
// the user and the window manager resize it (Width and Height follow, and IDCMP_NEWSIZE is
// sent). On WA_CustomScreen:
// a window over the whole monitor, in the screen's mode where the monitor can switch to it,
// else with the screen scaled up, its aspect kept. WA_IDCMP gives the classes sent to
// UserPort (none: no port), whose signal belongs to the calling task; close the window from
// that task. Null on failure.
Window* OpenWindowTagList(const void* newWindow, const TagItem* tagList);
// Closes the window; messages still queued at its port are released with it.
void CloseWindow(Window* window);
// Names the window for the window system (title, task bar); null gives it back the name of a
// window opened without WA_Title, and (CONST_STRPTR)~0 leaves it as it is. The screen's title
// is not shown here. Takes its own copy of the text.
void SetWindowTitles(Window* window, CONST_STRPTR windowTitle, CONST_STRPTR screenTitle);
// A modal message box with the gadget labels of es_GadgetFormat ("Ok", "Retry|Cancel");
// returns when it is closed: 1, 2, ... for the gadgets from the left, 0 for the rightmost.
// `args` is null (the texts stand as they are) or an array of uintptr_t, one per % conversion
// of the text and then of the gadgets (%s takes a string's address; %ld, %lu, %lx, %lc).
// HOSTED_REQUESTER=stderr, or no display, prints `Requester: <title>: <text> [<gadgets>]` on
// standard error instead (a line break in the text as the two characters \n) and returns at
// once as if the leftmost gadget had been chosen.
LONG EasyRequestArgs(Window* window, const EasyStruct* easyStruct, ULONG* idcmpPtr,
                     const APTR args);
