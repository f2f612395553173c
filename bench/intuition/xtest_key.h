// One key, pressed and released through XTest on the display DISPLAY names, as a user's
// keyboard would. Kept apart from the platform's headers, whose Window is not X's.
#pragma once

// False when the display cannot be reached or has no XTest.
bool openXTestKey();
// Sends the press or release of 'b' and flushes it to the server.
void sendXTestKey(bool down);
void closeXTestKey();
