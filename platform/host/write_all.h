// Writing a whole text to a descriptor in as few writes as it takes: one write per line keeps
// lines whole when threads and processes share the stream.
#pragma once
#include <string>

// False when the descriptor stops taking bytes.
bool writeAll(int fd, const std::string& text);
