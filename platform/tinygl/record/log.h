// The recording component's inner parts: the log and the current context.
#pragma once
#include <string>

struct GLContext {
    unsigned nextTexture = 1;  // texture names run 1, 2, 3... on each context
};

namespace tinygl::record {

// Appends a line to the log; also traces it when `traced` (the caller applies HOSTED_TRACE's
// level for this kind of call).
void note(std::string line, bool traced);

// The context bound last on this thread and not destroyed since, or null.
GLContext*& currentContext();

}  // namespace tinygl::record
