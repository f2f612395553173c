// From the window system's keys to intuition's: the character a key gives (VANILLAKEY), the
// raw key code of its place on the keyboard (RAWKEY) and the qualifier bits. The numbers are
// SDL's keycodes, scancodes and modifier bits. Platform-only; pure functions.
#pragma once
#include "platform/exec/types.h"

constexpr UWORD kNoRawKey = 0xFF;

// The character of the key with these modifiers (Latin-1), or -1 when it gives none: Escape
// 0x1B, Tab 0x09, Return 0x0D, Backspace 0x08, Delete 0x7F, the printable keys with Shift and
// Caps Lock applied (Ctrl with a letter gives its control code).
int vanillaCharacter(LONG keycode, ULONG modifiers);

// The raw code of the key at this scancode (0x00 to 0x7F, release adds 0x80), or kNoRawKey.
// Escape is 0x45.
UWORD rawKeyCode(LONG scancode);

// IEQUALIFIER_* bits for SDL's modifier state.
UWORD qualifierOf(ULONG modifiers);
