// The player's public port, "AmigaAMP plugin port": it answers every registration and
// deregistration, keeps one visualiser at a time, and writes into that visualiser's lent
// memory (its sample pointer and its 260-byte area) only after checking each address anew.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/exec/exec.h"
#include "platform/exec/owners.h"

constexpr const char* PLAYER_PORT_NAME = "AmigaAMP plugin port";

// The registered visualiser, known by its process: addresses are recycled the moment a
// process ends, so none of them is taken to mean that process.
struct Visualiser {
    bool registered = false;
    ProcessIdentity process = {0, 0};
    uint32_t task = 0;
    uint32_t message = 0;  // the registration message; its deregistration comes in it again
    uint32_t sample = 0, area = 0;
    uint32_t maskA = 0, maskB = 0;
};

// A rejected visualiser, remembered until its deregistration (or its end) so that it can be
// named.
struct RejectedVisualiser {
    uint32_t message;
    ProcessIdentity process;
};

struct PortServer {
    MsgPort* port = nullptr;
    char* publicName = nullptr;  // the port's name, in public memory
    Visualiser visualiser;
    std::vector<RejectedVisualiser> rejected;
    unsigned messagesServed = 0;
    bool ending = false;  // the player is on its way out: no new visualiser is taken
};

enum OpenPortResult { PORT_OPEN, PORT_TAKEN, PORT_FAILED };

// Makes the public port; PORT_TAKEN when a live player already has one of that name.
OpenPortResult openPlayerPort(PortServer& server);
// Takes the port off the public list, answers what is still queued (registrations rejected),
// and frees it.
void closePlayerPort(PortServer& server);
ULONG portSignalMask(const PortServer& server);

// Answers every queued message. A newly accepted visualiser's pointer is set to `block` and
// its area gets `title`. Each event is one line on standard output. A message that cannot be
// answered safely (no reply port, or one that is not the sender's own, or the player's own
// port) is refused without an answer, in one line, and let go marked free.
void serveMessages(PortServer& server, const int16_t* block, const std::string& title);
// Writes the address of `block` into the registered visualiser's sample pointer.
void publishBlock(PortServer& server, const int16_t* block);
// Writes `title` (cut to 259 characters, with its terminating zero) into its area.
void publishTitle(PortServer& server, const std::string& title);
// Frees the place when the registered visualiser's process has ended, and forgets rejected
// visualisers that have ended.
void checkVisualiser(PortServer& server);
// Sends Ctrl-C to the registered visualiser; false when none is registered.
bool askVisualiserToQuit(PortServer& server);
