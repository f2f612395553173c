/*
 * Defines the link's starting state: no pointers, no signals, nothing sent.
 */
#include "control/host_link.h"

HostLink hostLink = {nullptr, nullptr, nullptr, -1, -1, 0, 0, nullptr, 0, false};
HostLinkShared* hostLinkShared = nullptr;
