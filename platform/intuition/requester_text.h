// The text of a requester: its format filled from the arguments, its gadget labels, and the
// one-line form that tests read. Platform-only; pure.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Fills the format's %s, %ld/%d, %lu/%u, %lx/%x, %lc/%c and %% from `args`, one uintptr_t
// per conversion (a string's address for %s; null prints nothing). `used` gets the number
// of arguments taken. Null args leave the conversions as they stand.
std::string formatRequesterText(const char* format, const uintptr_t* args, size_t* used);

// The labels of "Ok|Cancel"; always at least one (an empty label when there is none).
std::vector<std::string> splitGadgets(const std::string& gadgets);

// `Requester: <title>: <text> [<gadgets>]` and a line break; a line break in the text is
// written as the two characters \n.
std::string requesterLine(const std::string& title, const std::string& text,
                          const std::string& gadgets);
