// loadTexture with the recording GL component: the texture calls of a first load and of a
// load after a display switch, the texture each kind of picture gives, and every row of the
// failure table (injected failures run in texture_probe, a child with its own environment).
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>

#include "display/texture.h"
#include "platform/exec/exec.h"
#include "platform/graphics/graphics.h"
#include "platform/tinygl/gl_format.h"
#include "platform/tinygl/record/gl_record.h"
#include "tests/support/child_process.h"
#include "tests/texture/fixture_pictures.h"

using tinygl::format::formatGLCall;
using tinygl::format::formatGLNames;

namespace {

// The calls with which a load defines its texture, from the name held before to the one made.
std::vector<std::string> textureCalls(GLuint before, GLuint made, int components, int width,
                                      int height, const char* data) {
    // These calls are compared as a whole list, so their number, order and every argument count. A
    // picture with 4 components must be uploaded as GL_RGBA and one with 3 as GL_RGB. The delete
    // is expected even when `before` is 0, a name GL ignores.
    return {
        formatGLNames("glDeleteTextures", 1, &before),
        formatGLNames("glGenTextures", 1, &made),
        formatGLCall("glBindTexture", {GL_TEXTURE_2D, made}),
        formatGLCall("glTexImage2D", {GL_TEXTURE_2D, 0, components, width, height, 0,
                                      components == 4 ? GL_RGBA : GL_RGB, GL_UNSIGNED_BYTE, data}),
        formatGLCall("glTexParameteri", {GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR}),
        formatGLCall("glTexParameteri", {GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR}),
        formatGLCall("glEnable", {GL_TEXTURE_2D}),
    };
}

// A drawable bitmap and a recording context bound to it, as a display opening leaves them.
struct RecordedDisplay {
    // Members are initialised in the order of their declaration, so both the bitmap and the
    // context exist when the constructor body binds them.
    BitMap* bitmap = AllocBitMap(8, 8, 32, BMF_CLEAR, nullptr);
    GLContext* context = CreateGLContext();
    RecordedDisplay() { BindGLContextToBitMap(context, bitmap); }
    ~RecordedDisplay() {
        // The context lets go of the bitmap before either is destroyed, so it is never bound to
        // freed memory.
        ReleaseGLContextBitMap(context);
        DestroyGLContext(context);
        FreeBitMap(bitmap);
    }
};

class TextureLoad : public ::testing::Test {
protected:
    void SetUp() override {
        dir = makeScratchDirectory("load");
        // backgroundTexture is a global that outlives a test, so a name left by an earlier test
        // would otherwise appear in the first expected glDeleteTextures.
        backgroundTexture = 0;
    }
    void TearDown() override { removeTree(dir); }
    std::string file(const std::string& name) const { return dir + "/" + name; }

    // Loads with the log cleared first; returns the result and leaves the calls in `calls`.
    LONG load(const std::string& path) {
        // Without this, calls from earlier loads under the same display would be compared as well.
        clearRecordedGLCalls();
        const LONG result = loadTexture(path.c_str(), &backgroundTexture);
        calls = recordedGLCalls();
        return result;
    }
    std::string dir;
    std::vector<std::string> calls;
};

TEST_F(TextureLoad, FirstLoadAndLoadAfterADisplaySwitchDefineFreshTextures) {
    writeTrueColourPng(file("pic.png"), 6, 4, true, 8, false);
    {
        // The inner scope ends the first display before the second is opened below, while
        // backgroundTexture keeps the name made in it.
        RecordedDisplay display;
        ASSERT_EQ(load(file("pic.png")), 1);
        ASSERT_NE(backgroundTexture, 0u);
        EXPECT_EQ(calls, textureCalls(0, backgroundTexture, 4, 6, 4, "data"));
    }
    // This name belongs to a context that is gone by now. The next load must still pass it to
    // glDeleteTextures before making its own.
    const GLuint first = backgroundTexture;
    // The file changes between the loads: the second load reads it anew.
    writeTrueColourPng(file("pic.png"), 10, 3, false, 8, false);
    RecordedDisplay display;
    // Both size and component count differ from the first load, 6 by 4 with 4 components against
    // 10 by 3 with 3, so anything kept from the first picture would show in the glTexImage2D line.
    ASSERT_EQ(load(file("pic.png")), 1);
    ASSERT_NE(backgroundTexture, 0u);
    EXPECT_EQ(calls, textureCalls(first, backgroundTexture, 3, 10, 3, "data"));
    EXPECT_EQ(textureImage.pixels, nullptr);  // the decoded buffer was released after the copy
}

TEST_F(TextureLoad, EachKindOfPictureGivesItsComponentsAtItsOwnSize) {
    struct Case {
        const char* name;
        std::function<ExpectedPicture(const std::string&)> write;
    } cases[] = {
        {"rgb.png", [](auto& f) { return writeTrueColourPng(f, 640, 480, false, 8, false); }},
        {"rgba.png", [](auto& f) { return writeTrueColourPng(f, 33, 7, true, 8, false); }},
        {"rgb16.png", [](auto& f) { return writeTrueColourPng(f, 5, 9, false, 16, false); }},
        {"palette.png", [](auto& f) { return writePalettePng(f, 8, 100, 3, 256, false); }},
        {"palette-alpha.png", [](auto& f) { return writePalettePng(f, 2, 3, 3, 4, true); }},
        {"grey.png", [](auto& f) { return writeGreyPng(f, 4, 12, 12); }},
        {"photo.jpg", [](auto& f) { return writeJpeg(f, 24, 8); }},
        {"pens.gif", [](auto& f) { return writeGif(f, 7, 5, 8, -1); }},
        {"rgb.bmp", [](auto& f) { return writeBmp(f, 3, 17, false); }},
    };
    RecordedDisplay display;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ExpectedPicture e = c.write(file(c.name));
        // The load overwrites backgroundTexture, so the old name is saved first. All cases share
        // one context: the first starts from 0, and each later one must delete the texture of the
        // case before it.
        const GLuint before = backgroundTexture;
        ASSERT_EQ(load(file(c.name)), 1);
        EXPECT_EQ(calls, textureCalls(before, backgroundTexture, e.bytesPerPixel, e.width, e.height,
                                      "data"));
    }
}

TEST_F(TextureLoad, FailuresLeaveTheTextureAndGLStateAlone) {
    writeTrueColourPng(file("good.png"), 9, 9, false, 8, false);
    const std::vector<uint8_t> png = readFile(file("good.png"));
    // A PNG ends with a 12-byte IEND chunk, so cutting 30 bytes also takes 18 bytes from the chunk
    // before it. The signature and header stay intact, and the file fails only further in.
    writeFile(file("cut.png"), std::vector<uint8_t>(png.begin(), png.end() - 30));
    writeFile(file("readme.txt"), {'n', 'o', ' ', 'p', 'i', 'c', 't', 'u', 'r', 'e', '\n'});
    // The scratch directory has no GlowfieldData subdirectory, so this path cannot be opened. That
    // is reported in one line with the path, while a file that exists but is no usable picture
    // gives two lines without it.
    const std::string missing = file("GlowfieldData/TEXAL.png");
    struct Case {
        std::string path, printed;
    } cases[] = {
        {missing, "Cannot open texture " + missing + "!\n"},
        {file("readme.txt"), "Cannot open picture!\nUnknown texture format!\n"},
        {file("cut.png"), "Cannot open picture!\nUnknown texture format!\n"},
    };
    RecordedDisplay display;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // The value 5 is a marker: finding it unchanged shows that the loader wrote no name. The
        // empty call list shows that it did not delete texture 5 either.
        backgroundTexture = 5;
        testing::internal::CaptureStdout();
        const LONG result = load(c.path);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed);
        EXPECT_EQ(result, 0);
        // The streamed message is evaluated only when the check fails, so front() is not reached
        // on an empty list.
        EXPECT_TRUE(calls.empty()) << calls.front();
        EXPECT_EQ(backgroundTexture, 5u);
    }
}

// ---- injected failures, in the child program ----

struct ProbeRun {
    std::string out;                 // what the loader printed
    std::vector<std::string> probe;  // the probe's report lines, without "probe: "
    std::vector<std::string> trace;  // HOSTED_TRACE lines, without "trace: "
};

ProbeRun runProbe(const std::vector<std::string>& args, const std::string& fail) {
    std::vector<std::string> argv = {std::string(GLOWFIELD_BUILD_DIR) + "/tests/texture_probe"};
    argv.insert(argv.end(), args.begin(), args.end());
    // The probe's report and the trace both arrive on standard error and are told apart by prefix
    // below. Standard output stays free for the loader's own messages.
    ChildProcess child = startChild(argv, {"HOSTED_FAIL=" + fail, "HOSTED_TRACE=1"});
    closeChildStdin(child);
    // A fatal assertion cannot be used in a function that returns a value, so after a bad exit the
    // run is still returned. Callers therefore check that `probe` has lines before indexing it.
    EXPECT_EQ(waitChild(child, 60000), 0) << child.err;
    ProbeRun run;
    run.out = child.out;
    // Both prefixes, "probe: " and "trace: ", are 7 characters long.
    for (std::string& l : linesStartingWith(child.err, "probe: ")) run.probe.push_back(l.substr(7));
    for (std::string& l : linesStartingWith(child.err, "trace: ")) run.trace.push_back(l.substr(7));
    return run;
}

// Each acquisition traced must be matched by its release.
void expectEverythingReleased(const ProbeRun& run) {
    // Counts lines that begin with the prefix, since a trace line may carry arguments after the
    // function's name. Only totals are compared here; the order of opening and disposing is
    // checked in PictureObjectsAreTracedByName.
    auto count = [&](const std::string& prefix) {
        return std::count_if(run.trace.begin(), run.trace.end(),
                             [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
    };
    EXPECT_EQ(count("NewDTObjectA"), count("DisposeDTObject"));
    EXPECT_EQ(count("AllocBitMap"), count("FreeBitMap"));
}

// Keeps the calls in order and strips the 3 characters of "gl ", so the result compares directly
// with textureCalls.
std::vector<std::string> glLines(const ProbeRun& run) {
    std::vector<std::string> gl;
    for (const std::string& l : run.probe)
        if (l.rfind("gl ", 0) == 0) gl.push_back(l.substr(3));
    return gl;
}

TEST_F(TextureLoad, EveryInjectedFailureIsReportedAndReleasesWhatWasHeld) {
    // The table below points at these two records, so they must outlive it.
    const ExpectedPicture rgb = writeTrueColourPng(file("rgb.png"), 12, 5, false, 8, false);
    const ExpectedPicture pal = writePalettePng(file("pal.png"), 4, 20, 6, 16, false);
    const std::string unknown = "Unknown texture format!\n";
    // AllocVec is counted per call: the pixel buffer, then (palette path) the colour table and
    // the row buffer, then the upload copy.
    struct Case {
        // A function name alone, or with a colon and what selects the call: a path for
        // NewDTObjectA, a running number for AllocVec. The same number hits different buffers:
        // AllocVec:2 is the colour table for pal.png but the upload copy for rgb.png, which needs
        // no table or row buffer.
        std::string fail;
        std::string picture;
        std::string printed;
        const ExpectedPicture* defined;  // null: no texture
        // The last argument expected of glTexImage2D. With "null" the texture is still defined at
        // its full size but receives no pixels, and the load still counts as a success.
        const char* data;
    } cases[] = {
        {"NewDTObjectA:" + file("rgb.png"), file("rgb.png"), "Cannot open picture!\n" + unknown,
         nullptr, nullptr},
        {"GetDTAttrsA", file("rgb.png"), "Error in datatype\n" + unknown, nullptr, nullptr},
        {"AllocVec:1", file("rgb.png"), "Can't allocate buffer\n" + unknown, nullptr, nullptr},
        {"AllocVec:1", file("pal.png"), "Can't allocate buffer\n" + unknown, nullptr, nullptr},
        {"AllocBitMap", file("pal.png"), "Can't allocate temporary bitmap\n" + unknown, nullptr,
         nullptr},
        {"AllocVec:3", file("pal.png"), "Can't allocate temporary bitmap\n" + unknown, nullptr,
         nullptr},
        {"AllocVec:2", file("pal.png"), "", &pal, "data"},  // no colour table: black, still defined
        {"AllocVec:4", file("pal.png"), "", &pal, "null"},  // no upload copy
        {"AllocVec:2", file("rgb.png"), "", &rgb, "null"},
        {"NewDTObjectA:/elsewhere.png", file("rgb.png"), "", &rgb, "data"},  // fails other names
                                                                             // only
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fail + " " + c.picture);
        // Each row gets its own process, so the allocation count starts afresh and is not shifted
        // by earlier rows.
        const ProbeRun run = runProbe({"load", c.picture}, c.fail);
        EXPECT_EQ(run.out, c.printed);
        ASSERT_FALSE(run.probe.empty());
        // The probe starts with texture 7, and the first name made in its fresh context is 1. For
        // rgb.png a success reads "load 1 texture 1 image 12 5 3"; a failure keeps 7 and an image
        // record still all zero.
        std::ostringstream outcome;
        if (c.defined)
            outcome << "load 1 texture 1 image " << c.defined->width << " " << c.defined->height
                    << " " << c.defined->bytesPerPixel;
        else outcome << "load 0 texture 7 image 0 0 0";
        EXPECT_EQ(run.probe[0], outcome.str());
        if (c.defined)
            EXPECT_EQ(glLines(run), textureCalls(7, 1, c.defined->bytesPerPixel, c.defined->width,
                                                 c.defined->height, c.data));
        else EXPECT_TRUE(glLines(run).empty());
        // Checked after successes too, because the temporary bitmap and the picture object must go
        // in either case.
        expectEverythingReleased(run);
    }
}

TEST_F(TextureLoad, WithoutAColourTableAPalettePictureDecodesBlack) {
    writePalettePng(file("pal.png"), 8, 100, 2, 256, false);
    struct Case {
        const char* fail;
        bool black;
    } cases[] = {{"", false}, {"AllocVec:2", true}};
    // The case without a failure is the control: it shows that this picture normally has nonzero
    // bytes, so a count of 0 in the other case really comes from the lost colour table.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fail);
        const ProbeRun run = runProbe({"decode", file("pal.png")}, c.fail);
        EXPECT_EQ(run.out, "");
        ASSERT_EQ(run.probe.size(), 1u);
        const std::string image = "decode 0 image 100 2 3 nonzero ";
        ASSERT_EQ(run.probe[0].rfind(image, 0), 0u) << run.probe[0];
        // The prefix ends with a space, so what remains is the count alone. It is compared whole,
        // and a count such as 10 is not taken for 0.
        EXPECT_EQ(run.probe[0].substr(image.size()) == "0", c.black) << run.probe[0];
    }
}

TEST_F(TextureLoad, PictureObjectsAreTracedByName) {
    writeTrueColourPng(file("rgb.png"), 2, 2, false, 8, false);
    // The same picture is given twice, so a second load that reused the first object would leave
    // only one pair in the trace.
    const ProbeRun run = runProbe({"load", file("rgb.png"), file("rgb.png")}, "");
    const std::vector<std::string> objects = {"NewDTObjectA " + file("rgb.png"), "DisposeDTObject"};
    std::vector<std::string> seen;
    for (const std::string& l : run.trace)
        if (l.rfind("NewDTObjectA", 0) == 0 || l.rfind("DisposeDTObject", 0) == 0)
            seen.push_back(l);
    // The strict alternation means the first object is disposed of before the second is created.
    EXPECT_EQ(seen, (std::vector<std::string>{objects[0], objects[1], objects[0], objects[1]}));
    ASSERT_GE(run.probe.size(), 2u);
    EXPECT_EQ(run.probe[0].rfind("load 1 texture 1 ", 0), 0u);
}

}  // namespace
