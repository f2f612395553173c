/*
 * Looks devices up in a fixed table, by exact name or by the address of their base record; both
 * searches give null when nothing matches.
 */
#include <cstring>

#include "platform/exec/devices.h"

extern const HostedDevice timerDevice;

namespace {
const HostedDevice* const devices[] = {&timerDevice};
}

const HostedDevice* hostedFindDevice(const char* name) {
    if (!name) return nullptr;
    for (const HostedDevice* d : devices)
        if (strcmp(d->name, name) == 0) return d;
    return nullptr;
}

const HostedDevice* hostedDeviceFor(const Device* device) {
    for (const HostedDevice* d : devices)
        if (d->base() == device) return d;
    return nullptr;
}
