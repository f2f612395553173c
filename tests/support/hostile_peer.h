// The hostile peer program (tests/support/hostile_peer.cpp): its path and the cases it sends.
#pragma once
#include <string>

inline std::string hostilePeerPath() {
    return std::string(GLOWFIELD_BUILD_DIR) + "/tests/hostile_peer";
}
