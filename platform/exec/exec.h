// exec.library on the public arena: nodes, lists, memory, tasks and signals, message ports,
// messages, I/O requests and libraries. Every structure that can cross a process boundary
// keeps the platform's packed layout with 32-bit address fields.
#pragma once
#include "platform/exec/types.h"

#pragma pack(push, 2)

// Node types
enum : UBYTE {
    NT_UNKNOWN = 0,
    NT_TASK = 1,
    NT_INTERRUPT = 2,
    NT_DEVICE = 3,
    NT_MSGPORT = 4,
    NT_MESSAGE = 5,
    NT_FREEMSG = 6,
    NT_REPLYMSG = 7,
    NT_RESOURCE = 8,
    NT_LIBRARY = 9,
};

struct Node {
    Addr32<Node> ln_Succ;
    Addr32<Node> ln_Pred;
    UBYTE ln_Type;
    BYTE ln_Pri;
    Addr32<char> ln_Name;
};
static_assert(sizeof(Node) == 14);

struct List {
    Addr32<Node> lh_Head;
    Addr32<Node> lh_Tail;
    Addr32<Node> lh_TailPred;
    UBYTE lh_Type;
    UBYTE l_pad;
};
static_assert(sizeof(List) == 14);

struct MsgPort;
struct Task;

struct Message {
    Node mn_Node;
    Addr32<MsgPort> mn_ReplyPort;
    UWORD mn_Length;
};
static_assert(sizeof(Message) == 20);

// mp_Flags
enum : UBYTE { PA_SIGNAL = 0, PA_SOFTINT = 1, PA_IGNORE = 2 };

struct MsgPort {
    Node mp_Node;
    UBYTE mp_Flags;
    UBYTE mp_SigBit;
    Addr32<Task> mp_SigTask;
    List mp_MsgList;
};
static_assert(sizeof(MsgPort) == 34);

struct Task {
    Node tc_Node;
    UBYTE tc_Flags;
    UBYTE tc_State;
    BYTE tc_IDNestCnt;
    BYTE tc_TDNestCnt;
    UWORD tc_hostedPad;  // keeps tc_SigRecvd on a 4-byte boundary for the futex
    ULONG tc_SigAlloc;
    ULONG tc_SigWait;
    ULONG tc_SigRecvd;  // set atomically by Signal; the futex word that Wait sleeps on
    ULONG tc_SigExcept;
};
static_assert(__builtin_offsetof(Task, tc_SigRecvd) % 4 == 0);

struct Library {
    Node lib_Node;
    UBYTE lib_Flags;
    UBYTE lib_pad;
    UWORD lib_NegSize;
    UWORD lib_PosSize;
    UWORD lib_Version;
    UWORD lib_Revision;
    Addr32<char> lib_IdString;
    ULONG lib_Sum;
    UWORD lib_OpenCnt;
};

struct Device {
    Library dd_Library;
};

struct Unit {
    MsgPort unit_MsgPort;
    UBYTE unit_flags;
    UBYTE unit_pad;
    UWORD unit_OpenCnt;
};

struct IORequest {
    Message io_Message;
    Addr32<Device> io_Device;
    Addr32<Unit> io_Unit;
    UWORD io_Command;
    UBYTE io_Flags;
    BYTE io_Error;
};
static_assert(sizeof(IORequest) == 32);

#pragma pack(pop)

// Memory flags
enum : ULONG {
    MEMF_ANY = 0,
    MEMF_PUBLIC = 1u << 0,
    MEMF_CLEAR = 1u << 16,
};

// Signals 0 to 15 belong to the system.
enum : ULONG {
    SIGB_ABORT = 0,
    SIGB_CHILD = 1,
    SIGB_SINGLE = 4,
    SIGB_INTUITION = 5,
    SIGB_DOS = 8,
    SIGBREAKB_CTRL_C = 12,
    SIGBREAKB_CTRL_D = 13,
    SIGBREAKB_CTRL_E = 14,
    SIGBREAKB_CTRL_F = 15,
};
constexpr ULONG SIGF_SINGLE = 1u << SIGB_SINGLE;
constexpr ULONG SIGBREAKF_CTRL_C = 1u << SIGBREAKB_CTRL_C;
constexpr ULONG SIGBREAKF_CTRL_D = 1u << SIGBREAKB_CTRL_D;
constexpr ULONG SIGBREAKF_CTRL_E = 1u << SIGBREAKB_CTRL_E;
constexpr ULONG SIGBREAKF_CTRL_F = 1u << SIGBREAKB_CTRL_F;

// I/O commands and flags
enum : UWORD {
    CMD_INVALID = 0,
    CMD_RESET = 1,
    CMD_READ = 2,
    CMD_WRITE = 3,
    CMD_NONSTD = 9,
};
enum : UBYTE { IOF_QUICK = 1 };
enum : BYTE {
    IOERR_OPENFAIL = -1,
    IOERR_ABORTED = -2,
    IOERR_NOCMD = -3,
    IOERR_BADLENGTH = -4,
};

// ---- arbitration ----
// Forbid/Permit take and give back the arena's lock (nestable): other tasks of every process
// stop touching public lists meanwhile. A wait for it still ends the program on a break
// (Ctrl-C, SIGTERM), and after a few seconds says on standard error who holds it.
void Forbid();
void Permit();

// ---- lists ----
void NewList(List* list);
void AddHead(List* list, Node* node);
void AddTail(List* list, Node* node);
void Remove(Node* node);
Node* RemHead(List* list);
Node* FindName(List* list, CONST_STRPTR name);
bool IsListEmpty(const List* list);

// ---- memory ----
// AllocVec: MEMF_PUBLIC memory comes from the public arena (visible to every process at the
// same address); otherwise private memory. Null when none is left. FreeVec(null) is harmless;
// a public block that is still queued at a port leaves the queue first, unseen by the port.
APTR AllocVec(ULONG byteSize, ULONG requirements);
void FreeVec(APTR memoryBlock);

// ---- tasks and signals ----
// FindTask(NULL): the calling thread's task, made in the arena on first use. A name looks a
// task up on the arena's task list.
Task* FindTask(CONST_STRPTR name);
// AllocSignal(-1): any free user signal (16 to 31); a number asks for that signal. -1 when none.
BYTE AllocSignal(LONG signalNum);
void FreeSignal(LONG signalNum);
// Sets the signals in a task (of any live process) and wakes it when it waits for one of them.
void Signal(Task* task, ULONG signalSet);
// Sleeps until one of the signals is set; returns and clears those of signalSet that were set.
ULONG Wait(ULONG signalSet);
// Returns the old signals; sets the bits of signalMask to those of newSignals.
ULONG SetSignal(ULONG newSignals, ULONG signalMask);

// ---- message ports and messages ----
// A private port (no name, priority 0, not public) with a new signal of the calling task.
MsgPort* CreateMsgPort();
void DeleteMsgPort(MsgPort* port);
void AddPort(MsgPort* port);  // onto the public list; the port keeps its ln_Name
void RemPort(MsgPort* port);
// A public port by name, or null. Ports of processes that have ended are not found.
MsgPort* FindPort(CONST_STRPTR name);
// Queues the message and signals the port's task. A port whose process has ended (or that no
// longer exists) sends the message back to its reply port at once, unchanged.
void PutMsg(MsgPort* port, Message* message);
Message* GetMsg(MsgPort* port);
// Sends the message back to its reply port; nothing when its sender has freed it meanwhile.
void ReplyMsg(Message* message);
Message* WaitPort(MsgPort* port);

// ---- I/O requests and devices ----
APTR CreateIORequest(MsgPort* replyPort, ULONG size);
void DeleteIORequest(APTR ioRequest);
BYTE OpenDevice(CONST_STRPTR devName, ULONG unitNumber, IORequest* ioRequest, ULONG flags);
void CloseDevice(IORequest* ioRequest);
BYTE DoIO(IORequest* ioRequest);
void SendIO(IORequest* ioRequest);
IORequest* CheckIO(IORequest* ioRequest);
BYTE WaitIO(IORequest* ioRequest);
LONG AbortIO(IORequest* ioRequest);

// ---- libraries ----
// Opens when the library's Linux backing is usable and its version is at least `version`.
Library* OpenLibrary(CONST_STRPTR libName, ULONG version);
void CloseLibrary(Library* library);
