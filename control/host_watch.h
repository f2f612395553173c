// The visualiser outlives its player: a player that ends without a word (kill -9, a crash) is
// noticed, its picture becomes silence, and the next player to open its port is attached.
#pragma once

// Once a frame from the main loop: a few times a second it looks whether the player lives
// and, while there is none, whether one has opened its port, registering as at start.
// A break while waiting for a new player's answer sets quitRequested.
void watchHost();
