/*
 * Answers the display code's platform calls out of one heap-allocated FakePlatform and appends a
 * line to its call list for each call that gets through. A call told to fail returns before that
 * line is written, so a failed step shows as a gap in the list, while tags and bitmap arguments
 * are stored first and can be checked even then. The screens, the window and the bitmaps handed
 * out are members of that same object, so a pointer passed back can be compared with the expected
 * one. resetFakePlatform must run before the first fake call, since the shared pointer is null
 * until then.
 */
#include "tests/display/surface_fakes.h"

#include <cstdarg>
#include <cstdio>

#include "config/settings.h"
#include "display/display_surface.h"
#include "display/texture.h"
#include "platform/cybergraphics/cybergraphics.h"
#include "platform/dos/dos.h"
#include "platform/tinygl/tinygl.h"

struct GLContext {
    int unused;
};

// resetFakePlatform leaves these two globals alone, so a value that one test sets is still there
// for the next in the same process.
PluginSettings pluginSettings;
GLuint backgroundTexture;

namespace {

FakePlatform* world;
GLContext context;

// Copies the entries because the caller's array may be gone by the time a test looks. The closing
// TAG_DONE is left out, and a null list gives an empty vector.
std::vector<TagItem> copyTags(const TagItem* tags) {
    std::vector<TagItem> out;
    for (const TagItem* t = tags; t && t->ti_Tag != TAG_DONE; ++t) out.push_back(*t);
    return out;
}

void note(const std::string& line) { world->calls.push_back(line); }

// %g drops the decimals of whole numbers, so 640.0 is recorded as "640", but it keeps six
// significant digits: 1234567 would become "1.23457e+06".
std::string num(double v) {
    char buf[32];
    snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

}  // namespace

// References from an earlier reset dangle after this. The pointers below lead into the new object
// itself, so copying a FakePlatform would leave the copy pointing at the original.
FakePlatform& resetFakePlatform() {
    delete world;
    world = new FakePlatform;
    world->publicScreen.ViewPort.hostedModeID = world->publicModeId;
    world->publicScreen.RastPort.BitMap = &world->publicScreen.BitMap;
    world->userPort.mp_SigBit = 21;
    world->window.UserPort = &world->userPort;
    displaySurface = DisplaySurface{};
    return *world;
}

FakePlatform& fakePlatform() { return *world; }

std::vector<std::pair<Tag, uintptr_t>> tagPairs(const std::vector<TagItem>& tags) {
    std::vector<std::pair<Tag, uintptr_t>> out;
    for (const TagItem& t : tags) out.emplace_back(t.ti_Tag, t.ti_Data);
    return out;
}

// ---- GL ----
GLContext* CreateGLContextTagList(const TagItem* tags) {
    if (world->failCreateGLContext) return nullptr;
    const uintptr_t samples = GetTagData(GLCTX_Samples, 1, tags);
    // A missing tag counts as one sample, so both cases are recorded as plain "CreateGLContext"; a
    // value of 4 gives "CreateGLContext 4 samples".
    note(samples == 1 ? "CreateGLContext" : "CreateGLContext " + num(samples) + " samples");
    return &context;
}
LONG BindGLContextToBitMap(GLContext* c, BitMap* bm) {
    if (world->failBind) return 0;
    if (world->failNextBind) {
        world->failNextBind = false;
        return 0;
    }
    note(std::string("BindGLContextToBitMap") +
         (c == &context && bm == &world->bitmap ? "" : " (other objects)"));
    return 1;
}
void ReleaseGLContextBitMap(GLContext*) { note("ReleaseGLContextBitMap"); }
void DestroyGLContext(GLContext*) { note("DestroyGLContext"); }
namespace tinygl {
void glViewport(GLfloat x, GLfloat y, GLfloat w, GLfloat h) {
    note("glViewport " + num(x) + " " + num(y) + " " + num(w) + " " + num(h));
}
void glColorMaterial(GLenum face, GLenum mode) {
    note("glColorMaterial " + num(face) + " " + num(mode));
}
void glEnable(GLenum cap) { note("glEnable " + num(cap)); }
void glBlendFunc(GLenum s, GLenum d) { note("glBlendFunc " + num(s) + " " + num(d)); }
void glPolygonMode(GLenum face, GLenum mode) {
    note("glPolygonMode " + num(face) + " " + num(mode));
}
}  // namespace tinygl

// ---- intuition ----
Screen* LockPubScreen(CONST_STRPTR name) {
    if (world->failLockPubScreen) return nullptr;
    note(std::string("LockPubScreen") + (name ? " named" : ""));
    // Taken over at each lock, so a test may change publicDepth after the reset. The viewport's
    // mode was copied during the reset and does not follow a later change of publicModeId.
    world->publicScreen.BitMap.Depth = world->publicDepth;
    return &world->publicScreen;
}
void UnlockPubScreen(CONST_STRPTR name, Screen* s) {
    note(std::string("UnlockPubScreen") + (name ? " named" : "") +
         (s == &world->publicScreen ? "" : " (other)"));
}
Screen* OpenScreenTagList(const void* ns, const TagItem* tags) {
    world->screenTags = copyTags(tags);
    if (world->failOpenScreen) return nullptr;
    note(std::string("OpenScreenTagList") + (ns ? " (with NewScreen)" : ""));
    return &world->customScreen;
}
BOOL CloseScreen(Screen* s) {
    note(std::string("CloseScreen") + (s == &world->customScreen ? "" : " (other)"));
    return TRUE;
}
Window* OpenWindowTagList(const void* nw, const TagItem* tags) {
    world->windowTags = copyTags(tags);
    if (world->failOpenWindow) return nullptr;
    note(std::string("OpenWindowTagList") + (nw ? " (with NewWindow)" : ""));
    return &world->window;
}
void CloseWindow(Window* w) {
    note(std::string("CloseWindow") + (w == &world->window ? "" : " (other)"));
}

// ---- graphics and cybergraphics ----
ULONG GetVPModeID(const ViewPort* vp) {
    note("GetVPModeID");
    return vp->hostedModeID;
}
ULONG GetCyberIDAttr(ULONG attribute, ULONG id) {
    note("GetCyberIDAttr");
    if (attribute == CYBRIDATTR_DEPTH && id == world->publicModeId) return world->modeDepth;
    // With bestMode set to INVALID_ID the ids match, yet there is still no size to report, hence
    // the second condition.
    if (id != world->bestMode || id == INVALID_ID) return 0xFFFFFFFFu;
    if (attribute == CYBRIDATTR_WIDTH) return world->modeWidth;
    if (attribute == CYBRIDATTR_HEIGHT) return world->modeHeight;
    return 0xFFFFFFFFu;
}
ULONG BestCModeIDTagList(const TagItem* tags) {
    world->modeTags = copyTags(tags);
    note("BestCModeIDTagList");
    return world->bestMode;
}
BitMap* AllocBitMap(ULONG w, ULONG h, ULONG depth, ULONG flags, const BitMap* friendBitmap) {
    world->bitmapDepth = depth;
    world->bitmapFriend = friendBitmap;
    world->bitmapFlags = flags;
    if (world->failAllocBitMap) return nullptr;
    note("AllocBitMap " + std::to_string(w) + "x" + std::to_string(h));
    // A second allocation while the first is held gets the other object, so old and new can be
    // told apart. Once `bitmap` is freed, the next allocation gets it again.
    BitMap* bm = world->bitmapHeld ? &world->resizedBitmap : &world->bitmap;
    world->bitmapHeld = true;
    bm->Width = w;
    bm->Rows = static_cast<UWORD>(h);
    return bm;
}
void FreeBitMap(BitMap* bm) {
    if (bm == &world->bitmap) world->bitmapHeld = false;
    note(std::string("FreeBitMap") + (bm == &world->bitmap ? "" : " (other)"));
}

// ---- dos and the texture ----
LONG Printf(CONST_STRPTR format, ...) {
    char buf[512];
    va_list ap;
    va_start(ap, format);
    // Text beyond 511 characters is cut off in the records, while the returned length is that of
    // the whole text.
    int n = vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    world->printed += buf;
    note(std::string("Printf ") + buf);
    return n;
}
LONG loadTexture(CONST_STRPTR fileName, GLuint* textureName) {
    note(std::string("loadTexture ") + fileName +
         (textureName == &backgroundTexture ? "" : " (other)"));
    return 1;
}
