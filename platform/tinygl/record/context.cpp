// The recording component's context operations and its log.
#include <new>

#include "platform/host/hosted.h"
#include "platform/tinygl/bitmap_target.h"
#include "platform/tinygl/gl_format.h"
#include "platform/tinygl/record/gl_record.h"
#include "platform/tinygl/record/log.h"
#include "platform/tinygl/tinygl.h"

namespace tinygl::record {
namespace {

// Holds the recorder's state and runs the context operations on it. The log, the count of live
// contexts and the failure flags are function-local statics, created on first use and shared by
// the whole process, while the current context is kept per thread. A context operation first
// checks for failure or null, then changes this state and passes its line to note.
std::vector<std::string>& log() {
    static std::vector<std::string> calls;
    return calls;
}

int& alive() {
    static int n = 0;
    return n;
}

}  // namespace

void note(std::string line, bool traced) {
    // Tracing comes before the push_back, which moves the text out of line.
    if (traced) format::traceLine(line);
    log().push_back(std::move(line));
}

GLContext*& currentContext() {
    thread_local GLContext* current = nullptr;
    return current;
}

}  // namespace tinygl::record

using tinygl::record::note;

// This is the live log, not a copy: later calls show up in it, and clearing empties it for every
// holder.
const std::vector<std::string>& recordedGLCalls() { return tinygl::record::log(); }
void clearRecordedGLCalls() { tinygl::record::log().clear(); }

// The flags stay set until the caller resets them.
RecordedGLFailures& recordedGLFailures() {
    static RecordedGLFailures failures;
    return failures;
}

int recordedGLContextsAlive() { return tinygl::record::alive(); }

bool tinyglBackingUsable() { return true; }

GLContext* CreateGLContext() { return CreateGLContextTagList(nullptr); }

GLContext* CreateGLContextTagList(const TagItem* tags) {
    if (hosted::shouldFail("CreateGLContext") || recordedGLFailures().createGLContext)
        return nullptr;
    // With no GLCTX_Samples tag the count is 1; a value such as 3 returns null before anything is
    // allocated, counted or logged.
    const uintptr_t samples = GetTagData(GLCTX_Samples, 1, tags);
    if (samples != 1 && samples != 2 && samples != 4) return nullptr;
    GLContext* c = new (std::nothrow) GLContext;
    if (!c) return nullptr;
    ++tinygl::record::alive();
    // As the real component traces it: the sample count only where there is more than one.
    note(samples == 1 ? "CreateGLContext"
                      : "CreateGLContext " + std::to_string(samples) + " samples",
         hosted::tracing());
    return c;
}

LONG BindGLContextToBitMap(GLContext* c, BitMap* bm) {
    if (hosted::shouldFail("BindGLContextToBitMap") || recordedGLFailures().bindGLContextToBitMap)
        return 0;
    // A failed bind leaves the previously current context in place.
    if (!c || !tinygl::drawableBitMap(bm)) return 0;
    tinygl::record::currentContext() = c;
    note("BindGLContextToBitMap", hosted::tracing());
    return 1;
}

// The context stays current, so glGenTextures goes on numbering from it.
void ReleaseGLContextBitMap(GLContext* c) {
    if (!c) return;
    note("ReleaseGLContextBitMap", hosted::tracing());
}

void DestroyGLContext(GLContext* c) {
    if (!c) return;
    note("DestroyGLContext", hosted::tracing());
    // Without this, a later glGenTextures would advance a counter in freed memory.
    if (tinygl::record::currentContext() == c) tinygl::record::currentContext() = nullptr;
    --tinygl::record::alive();
    delete c;
}

void FinishGLFrame(GLContext*) { note("FinishGLFrame", hosted::tracingGL()); }

void EndGLFrame(GLContext*) { note("EndGLFrame", hosted::tracingGL()); }
