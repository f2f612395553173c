// The devices exec can open: each registers itself before main (a static initialiser), so
// that exec knows nothing of the libraries above it.
#include <cstring>

#include "platform/exec/devices.h"
#include "platform/host/hosted.h"

namespace {

// Plain zeroed storage, filled before main and only read afterwards.
constexpr int kMaxDevices = 4;
const HostedDevice* devices[kMaxDevices];
int deviceCount;

}  // namespace

bool hostedRegisterDevice(const HostedDevice* device) {
    for (int i = 0; i < deviceCount; ++i)
        if (devices[i] == device) return true;
    if (deviceCount == kMaxDevices || hostedFindDevice(device->name))
        hosted::fatal("exec: the device %s cannot be registered", device->name);
    devices[deviceCount++] = device;
    return true;
}

const HostedDevice* hostedFindDevice(const char* name) {
    if (!name) return nullptr;
    for (int i = 0; i < deviceCount; ++i)
        if (strcmp(devices[i]->name, name) == 0) return devices[i];
    return nullptr;
}

const HostedDevice* hostedDeviceFor(const Device* device) {
    for (int i = 0; i < deviceCount; ++i)
        if (devices[i]->base() == device) return devices[i];
    return nullptr;
}
