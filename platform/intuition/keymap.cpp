/*
 * Turns a key's numbers into what intuition reports, through three lookups that keep no state and
 * can be called in any order. vanillaCharacter works from the keycode, which follows the user's
 * layout, and applies Shift, Caps Lock and Ctrl itself. rawKeyCode searches a fixed table by
 * scancode, which names a place on the keyboard whatever the layout. A key can have a raw code and
 * no character, as the cursor keys do.
 */
#include "platform/intuition/keymap.h"

#include <SDL2/SDL.h>

#include "platform/intuition/intuition.h"

namespace {

// What Shift gives on the keys that are not letters (a US keyboard's engravings).
int shifted(int c) {
    // The two strings pair up by index, so a character added to one needs its partner at the same
    // place in the other: '2' is at index 2 and gives '@'.
    static const char plain[] = "`1234567890-=[]\\;',./";
    static const char upper[] = "~!@#$%^&*()_+{}|:\"<>?";
    for (int i = 0; plain[i]; ++i)
        if (plain[i] == c) return static_cast<unsigned char>(upper[i]);
    // Space, and whatever else is not in plain, is the same with Shift as without.
    return c;
}

// One key of the table. The first match wins, so a scancode should appear once; raw codes may
// repeat, as 0x63 does for both Ctrl keys.
struct RawEntry {
    SDL_Scancode scancode;
    UWORD raw;
};

// Raw codes follow the keyboard's rows, from the top left.
const RawEntry rawTable[] = {
    {SDL_SCANCODE_GRAVE, 0x00},
    {SDL_SCANCODE_1, 0x01},
    {SDL_SCANCODE_2, 0x02},
    {SDL_SCANCODE_3, 0x03},
    {SDL_SCANCODE_4, 0x04},
    {SDL_SCANCODE_5, 0x05},
    {SDL_SCANCODE_6, 0x06},
    {SDL_SCANCODE_7, 0x07},
    {SDL_SCANCODE_8, 0x08},
    {SDL_SCANCODE_9, 0x09},
    {SDL_SCANCODE_0, 0x0A},
    {SDL_SCANCODE_MINUS, 0x0B},
    {SDL_SCANCODE_EQUALS, 0x0C},
    {SDL_SCANCODE_BACKSLASH, 0x0D},
    {SDL_SCANCODE_KP_0, 0x0F},
    {SDL_SCANCODE_Q, 0x10},
    {SDL_SCANCODE_W, 0x11},
    {SDL_SCANCODE_E, 0x12},
    {SDL_SCANCODE_R, 0x13},
    {SDL_SCANCODE_T, 0x14},
    {SDL_SCANCODE_Y, 0x15},
    {SDL_SCANCODE_U, 0x16},
    {SDL_SCANCODE_I, 0x17},
    {SDL_SCANCODE_O, 0x18},
    {SDL_SCANCODE_P, 0x19},
    {SDL_SCANCODE_LEFTBRACKET, 0x1A},
    {SDL_SCANCODE_RIGHTBRACKET, 0x1B},
    {SDL_SCANCODE_KP_1, 0x1D},
    {SDL_SCANCODE_KP_2, 0x1E},
    {SDL_SCANCODE_KP_3, 0x1F},
    {SDL_SCANCODE_A, 0x20},
    {SDL_SCANCODE_S, 0x21},
    {SDL_SCANCODE_D, 0x22},
    {SDL_SCANCODE_F, 0x23},
    {SDL_SCANCODE_G, 0x24},
    {SDL_SCANCODE_H, 0x25},
    {SDL_SCANCODE_J, 0x26},
    {SDL_SCANCODE_K, 0x27},
    {SDL_SCANCODE_L, 0x28},
    {SDL_SCANCODE_SEMICOLON, 0x29},
    {SDL_SCANCODE_APOSTROPHE, 0x2A},
    {SDL_SCANCODE_NONUSHASH, 0x2B},
    {SDL_SCANCODE_KP_4, 0x2D},
    {SDL_SCANCODE_KP_5, 0x2E},
    {SDL_SCANCODE_KP_6, 0x2F},
    {SDL_SCANCODE_NONUSBACKSLASH, 0x30},
    {SDL_SCANCODE_Z, 0x31},
    {SDL_SCANCODE_X, 0x32},
    {SDL_SCANCODE_C, 0x33},
    {SDL_SCANCODE_V, 0x34},
    {SDL_SCANCODE_B, 0x35},
    {SDL_SCANCODE_N, 0x36},
    {SDL_SCANCODE_M, 0x37},
    {SDL_SCANCODE_COMMA, 0x38},
    {SDL_SCANCODE_PERIOD, 0x39},
    {SDL_SCANCODE_SLASH, 0x3A},
    {SDL_SCANCODE_KP_PERIOD, 0x3C},
    {SDL_SCANCODE_KP_7, 0x3D},
    {SDL_SCANCODE_KP_8, 0x3E},
    {SDL_SCANCODE_KP_9, 0x3F},
    {SDL_SCANCODE_SPACE, 0x40},
    {SDL_SCANCODE_BACKSPACE, 0x41},
    {SDL_SCANCODE_TAB, 0x42},
    {SDL_SCANCODE_KP_ENTER, 0x43},
    {SDL_SCANCODE_RETURN, 0x44},
    {SDL_SCANCODE_ESCAPE, 0x45},
    {SDL_SCANCODE_DELETE, 0x46},
    {SDL_SCANCODE_INSERT, 0x47},
    {SDL_SCANCODE_PAGEUP, 0x48},
    {SDL_SCANCODE_PAGEDOWN, 0x49},
    {SDL_SCANCODE_KP_MINUS, 0x4A},
    {SDL_SCANCODE_F11, 0x4B},
    {SDL_SCANCODE_UP, 0x4C},
    {SDL_SCANCODE_DOWN, 0x4D},
    {SDL_SCANCODE_RIGHT, 0x4E},
    {SDL_SCANCODE_LEFT, 0x4F},
    {SDL_SCANCODE_F1, 0x50},
    {SDL_SCANCODE_F2, 0x51},
    {SDL_SCANCODE_F3, 0x52},
    {SDL_SCANCODE_F4, 0x53},
    {SDL_SCANCODE_F5, 0x54},
    {SDL_SCANCODE_F6, 0x55},
    {SDL_SCANCODE_F7, 0x56},
    {SDL_SCANCODE_F8, 0x57},
    {SDL_SCANCODE_F9, 0x58},
    {SDL_SCANCODE_F10, 0x59},
    {SDL_SCANCODE_NUMLOCKCLEAR, 0x5A},
    {SDL_SCANCODE_SCROLLLOCK, 0x5B},
    {SDL_SCANCODE_KP_DIVIDE, 0x5C},
    {SDL_SCANCODE_KP_MULTIPLY, 0x5D},
    {SDL_SCANCODE_KP_PLUS, 0x5E},
    {SDL_SCANCODE_HELP, 0x5F},
    {SDL_SCANCODE_LSHIFT, 0x60},
    {SDL_SCANCODE_RSHIFT, 0x61},
    {SDL_SCANCODE_CAPSLOCK, 0x62},
    {SDL_SCANCODE_LCTRL, 0x63},
    {SDL_SCANCODE_LALT, 0x64},
    {SDL_SCANCODE_RALT, 0x65},
    {SDL_SCANCODE_LGUI, 0x66},
    {SDL_SCANCODE_RGUI, 0x67},
    {SDL_SCANCODE_PRINTSCREEN, 0x6D},
    {SDL_SCANCODE_PAUSE, 0x6E},
    {SDL_SCANCODE_F12, 0x6F},
    {SDL_SCANCODE_HOME, 0x70},
    {SDL_SCANCODE_END, 0x71},
    {SDL_SCANCODE_RCTRL, 0x63},
    {SDL_SCANCODE_APPLICATION, 0x6B},
};

}  // namespace

int vanillaCharacter(LONG keycode, ULONG modifiers) {
    bool shift = (modifiers & KMOD_SHIFT) != 0;
    bool caps = (modifiers & KMOD_CAPS) != 0;
    bool ctrl = (modifiers & KMOD_CTRL) != 0;
    // Modifiers do not matter for these keys: Shift with Tab is still 0x09. They need cases of
    // their own because the range tests below miss them: SDL's keypad keycodes lie far above
    // Latin-1, and the control characters outside the printable ranges.
    switch (keycode) {
    case SDLK_ESCAPE: return 0x1B;
    case SDLK_TAB: return 0x09;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return 0x0D;
    case SDLK_BACKSPACE: return 0x08;
    case SDLK_DELETE: return 0x7F;
    case SDLK_KP_DIVIDE: return '/';
    case SDLK_KP_MULTIPLY: return '*';
    case SDLK_KP_MINUS: return '-';
    case SDLK_KP_PLUS: return '+';
    case SDLK_KP_PERIOD: return '.';
    case SDLK_KP_LEFTPAREN: return '(';
    case SDLK_KP_RIGHTPAREN: return ')';
    default: break;
    }
    // SDL numbers keypad 1 to 9 in a row and puts 0 after 9, hence the separate test for 0. Num
    // Lock is not consulted.
    if (keycode >= SDLK_KP_1 && keycode <= SDLK_KP_9) return '1' + (keycode - SDLK_KP_1);
    if (keycode == SDLK_KP_0) return '0';
    if (keycode >= 'a' && keycode <= 'z') {
        // The low five bits are the control code: 'c' (0x63) gives 0x03. Ctrl is tested first, so
        // Shift and Caps Lock change nothing here.
        if (ctrl) return keycode & 0x1F;
        // Shift and Caps Lock cancel out: both together give the small letter again.
        return (shift != caps) ? keycode - 'a' + 'A' : keycode;
    }
    if (keycode >= 0x20 && keycode <= 0x7E) return shift ? shifted(keycode) : keycode;
    if (keycode >= 0xA0 && keycode <= 0xFF) {
        // Small Latin-1 letters have their capital 0x20 lower: 0xE9 (é) gives 0xC9 (É). Left out
        // are 0xF7, the division sign, and 0xFF (ÿ), whose capital is not in Latin-1.
        bool letter = keycode >= 0xE0 && keycode != 0xF7 && keycode != 0xFF;
        return (letter && shift != caps) ? keycode - 0x20 : keycode;
    }
    return -1;
}

UWORD rawKeyCode(LONG scancode) {
    for (const RawEntry& e : rawTable)
        if (e.scancode == scancode) return e.raw;
    // Cannot be mistaken for a key: the highest code in the table is 0x71.
    return kNoRawKey;
}

UWORD qualifierOf(ULONG modifiers) {
    UWORD q = 0;
    if (modifiers & KMOD_LSHIFT) q |= IEQUALIFIER_LSHIFT;
    if (modifiers & KMOD_RSHIFT) q |= IEQUALIFIER_RSHIFT;
    if (modifiers & KMOD_CAPS) q |= IEQUALIFIER_CAPSLOCK;
    // KMOD_CTRL covers both Ctrl keys, which share one qualifier bit; Shift and Alt keep left and
    // right apart.
    if (modifiers & KMOD_CTRL) q |= IEQUALIFIER_CONTROL;
    if (modifiers & KMOD_LALT) q |= IEQUALIFIER_LALT;
    if (modifiers & KMOD_RALT) q |= IEQUALIFIER_RALT;
    return q;
}
