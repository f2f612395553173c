// I/O requests and devices. A device is a table entry: its open, its command handler and its
// abort; requests complete by being replied to their reply port.
#include <cstring>

#include "platform/exec/arena.h"
#include "platform/exec/devices.h"
#include "platform/host/hosted.h"

namespace {

const HostedDevice* deviceOf(const IORequest* io) {
    Device* d = io->io_Device;
    return d ? hostedDeviceFor(d) : nullptr;
}

bool completed(const IORequest* io) {
    // Either mark ends a wait: a quick request is done without a reply, while any other is done
    // once its type has become NT_REPLYMSG.
    return (io->io_Flags & IOF_QUICK) ||
           __atomic_load_n(&io->io_Message.mn_Node.ln_Type, __ATOMIC_SEQ_CST) == NT_REPLYMSG;
}

}  // namespace

APTR CreateIORequest(MsgPort* replyPort, ULONG size) {
    if (hosted::shouldFail("CreateIORequest")) {
        hosted::trace("CreateIORequest", "failed");
        return nullptr;
    }
    if (!replyPort || size < sizeof(IORequest)) return nullptr;
    void* p;
    {
        ArenaGuard g;
        p = arenaAlloc(size, BLOCK_PLAIN);
    }
    hosted::trace("CreateIORequest", p ? nullptr : "failed");
    if (!p) return nullptr;
    auto* io = static_cast<IORequest*>(p);
    io->io_Message.mn_ReplyPort = replyPort;
    // mn_Length has 16 bits, so a size of 70000 is recorded as 65535 though the block holds all
    // 70000 bytes.
    io->io_Message.mn_Length = static_cast<UWORD>(size > 0xFFFF ? 0xFFFF : size);
    return io;
}

void DeleteIORequest(APTR ioRequest) {
    if (!ioRequest) return;
    hosted::trace("DeleteIORequest");
    ArenaGuard g;
    arenaFree(ioRequest);
}

BYTE OpenDevice(CONST_STRPTR devName, ULONG unitNumber, IORequest* io, ULONG flags) {
    hosted::trace("OpenDevice", devName);
    if (hosted::shouldFail("OpenDevice", devName)) {
        io->io_Error = IOERR_OPENFAIL;
        io->io_Device = nullptr;
        return IOERR_OPENFAIL;
    }
    const HostedDevice* dev = hostedFindDevice(devName);
    BYTE err = dev ? dev->open(unitNumber, io, flags) : static_cast<BYTE>(IOERR_OPENFAIL);
    io->io_Error = err;
    // With the device cleared, a later SendIO on this request ends in IOERR_NOCMD instead of
    // reaching a device that did not open.
    if (err != 0) io->io_Device = nullptr;
    return err;
}

void CloseDevice(IORequest* io) {
    const HostedDevice* dev = deviceOf(io);
    hosted::trace("CloseDevice", dev ? dev->name : nullptr);
    if (dev) dev->close(io);
    io->io_Device = nullptr;
    io->io_Unit = nullptr;
}

void SendIO(IORequest* io) {
    hosted::trace("SendIO");
    // A reused request may still carry IOF_QUICK or NT_REPLYMSG from its last use; unless both are
    // reset before beginIO, completed() is true at once and WaitIO returns too early.
    io->io_Flags &= static_cast<UBYTE>(~IOF_QUICK);
    io->io_Error = 0;
    __atomic_store_n(&io->io_Message.mn_Node.ln_Type, static_cast<UBYTE>(NT_MESSAGE),
                     __ATOMIC_SEQ_CST);
    const HostedDevice* dev = deviceOf(io);
    if (!dev) {
        io->io_Error = IOERR_NOCMD;
        ArenaGuard g;
        returnMessage(&io->io_Message);
        return;
    }
    dev->beginIO(io);
}

BYTE WaitIO(IORequest* io) {
    hosted::trace("WaitIO");
    // The request is tested again after each wake, because the port's signal also announces other
    // messages.
    MsgPort* port = io->io_Message.mn_ReplyPort;
    while (!completed(io)) Wait(1u << port->mp_SigBit);
    // A replied request may still lie in its reply port's queue and must leave it before it is
    // reused or freed; a quick one skips this step.
    if (!(io->io_Flags & IOF_QUICK)) {
        ArenaGuard g;
        unqueueMessage(&io->io_Message);
    }
    return io->io_Error;
}

BYTE DoIO(IORequest* io) {
    SendIO(io);
    return WaitIO(io);
}

// A finished request is not taken off its reply port's queue here; WaitIO does that.
IORequest* CheckIO(IORequest* io) { return completed(io) ? io : nullptr; }

LONG AbortIO(IORequest* io) {
    hosted::trace("AbortIO");
    const HostedDevice* dev = deviceOf(io);
    if (!dev || completed(io)) return 0;
    dev->abortIO(io);
    return 0;
}
