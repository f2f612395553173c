// What the exec tests share: the peer program and the message it counts with.
#pragma once
#include <string>

#include "platform/exec/exec.h"

struct CountMessage {
    Message msg;
    ULONG value;
    ULONG quit;
};

inline std::string peerPath() { return std::string(GLOWFIELD_BUILD_DIR) + "/tests/exec_peer"; }

inline CountMessage* newCountMessage(MsgPort* replyPort, ULONG value) {
    auto* m = static_cast<CountMessage*>(AllocVec(sizeof(CountMessage), MEMF_PUBLIC | MEMF_CLEAR));
    m->msg.mn_ReplyPort = replyPort;
    m->msg.mn_Length = sizeof(CountMessage);
    m->value = value;
    return m;
}
