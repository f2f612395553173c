// The recording GL component (library glowtinygl_record): the operations of tinygl.h without
// any GL, for tests that check which calls the system makes.
//
// Every call the component receives, the context operations included, is appended to an
// in-memory log as one line in the format of gl_format.h, e.g. "glVertex3f -25 0 -24" or
// "CreateGLContext"; a CreateGLContext or BindGLContextToBitMap that fails is not logged.
// Contexts are plain records; FinishGLFrame leaves the bitmap's pixels untouched;
// glGenTextures hands out 1, 2, 3... on each context (0 with no context current). Like the
// real component it honours HOSTED_FAIL and HOSTED_TRACE. Meant for tests on one thread.
#pragma once
#include <string>
#include <vector>

// The log, oldest call first.
const std::vector<std::string>& recordedGLCalls();
void clearRecordedGLCalls();

// Test knobs: while a flag is set, every call of that operation fails as HOSTED_FAIL would
// make it fail (null, zero).
struct RecordedGLFailures {
    bool createGLContext = false;
    bool bindGLContextToBitMap = false;
};
RecordedGLFailures& recordedGLFailures();

// Contexts created and not yet destroyed.
int recordedGLContextsAlive();
