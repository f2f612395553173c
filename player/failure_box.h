// A failure that ends amp-player is said on standard error. Started from a launcher, standard
// error is not a terminal and nobody reads it: there the failure is shown in a message box too.
#pragma once
#include <string>

// Says "amp-player: <message>" on standard error and shows the box (see showFailureBox).
void reportFailure(const std::string& message);

// When standard error is not a terminal, shows `message` in a box titled "amp-player" with
// one button, "OK", and returns once it is answered (or a break closes it).
void showFailureBox(const std::string& message);
