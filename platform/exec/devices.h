// The platform's devices as exec sees them. Private to the platform.
#pragma once
#include "platform/exec/exec.h"

struct HostedDevice {
    const char* name;
    BYTE (*open)(ULONG unit, IORequest* io, ULONG flags);  // 0 or an IOERR_ value
    void (*close)(IORequest* io);
    void (*beginIO)(IORequest* io);  // completes by replying the request
    void (*abortIO)(IORequest* io);
    Device* (*base)();  // the Device record io_Device points at
};

// A device says it is there once, before main; true when registered. The record lives as long
// as the program.
bool hostedRegisterDevice(const HostedDevice* device);

const HostedDevice* hostedFindDevice(const char* name);
const HostedDevice* hostedDeviceFor(const Device* device);
