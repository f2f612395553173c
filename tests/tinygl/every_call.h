// One call of every standard GL operation, in an order that is valid GL, each with the line
// that both components write for it (the trace line without "trace: ", the recorded line).
#pragma once
#include <string>
#include <vector>

#include "platform/tinygl/tinygl.h"

struct GLCallCase {
    const char* line;  // "$1" and "$2" stand for the two texture names glGenTextures gave
    void (*issue)();
};

const std::vector<GLCallCase>& everyStandardCall();

// The two names the sequence's glGenTextures handed out.
const GLuint* everyCallTextures();

// The lines of the whole sequence with "$1" and "$2" replaced by the given names.
std::vector<std::string> everyCallLines(GLuint first, GLuint second);
