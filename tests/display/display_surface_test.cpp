// The display surface against a recording stand-in of the platform: the steps of an open in
// their order, the window, screen and mode tags of both modes, the size and depth rules, every
// failure with its message and releases, the close, and the start-up open.
#include <gtest/gtest.h>

#include <cstring>

#include "config/settings.h"
#include "display/display_surface.h"
#include "display/texture.h"
#include "platform/cybergraphics/cybergraphics.h"
#include "platform/tinygl/tinygl.h"
#include "tests/display/surface_fakes.h"

namespace {

using Calls = std::vector<std::string>;

// The settings' defaults as far as the display reads them (this test links no settings code).
void freshSettings() {
    // Starts from a new object so that nothing set by an earlier case remains. The size matters
    // most, since a successful openDisplay writes the size it used back into these settings.
    pluginSettings = PluginSettings{};
    pluginSettings.width = 640;
    pluginSettings.height = 480;
    std::strcpy(pluginSettings.pictureFile, DEFAULT_PICTURE_FILE);
}
using Tags = std::vector<std::pair<Tag, uintptr_t>>;

// Starts each test with a fresh fake platform and fresh settings. The fake records calls, tags and
// printed text, and its flags make single steps fail.
class Surface : public ::testing::Test {
protected:
    void SetUp() override {
        resetFakePlatform();
        freshSettings();
    }
    // The same object that resetFakePlatform() returns, so a test may set a value through one and
    // read the records through the other.
    FakePlatform& fake() { return fakePlatform(); }
};

// Builds a line as the fake records a GL call, the name and then the arguments in decimal:
// gl("glViewport", {0, 0, 500, 400}) gives "glViewport 0 0 500 400".
std::string gl(const char* name, std::initializer_list<unsigned> args) {
    std::string line = name;
    for (unsigned a : args) line += " " + std::to_string(a);
    return line;
}

TEST_F(Surface, WindowedOpenTakesItsStepsInOrder) {
    pluginSettings.left = 30;
    pluginSettings.top = 40;
    ASSERT_EQ(openDisplay(500, 400, 0), 0);
    // The lock must span the allocation, because the bitmap takes its depth and friend from the
    // public screen. A window needs no mode, so no mode query may appear here.
    EXPECT_EQ(fake().calls,
              (Calls{"CreateGLContext", "LockPubScreen", "OpenWindowTagList", "AllocBitMap 500x400",
                     "BindGLContextToBitMap", "glViewport 0 0 500 400", "UnlockPubScreen"}));
    // The surface must hold the very objects the platform handed out, as the close releases them
    // through these pointers.
    EXPECT_EQ(displaySurface.window, &fake().window);
    EXPECT_EQ(displaySurface.screen, nullptr);
    EXPECT_EQ(displaySurface.bitmap, &fake().bitmap);
    EXPECT_NE(displaySurface.glContext, nullptr);
    EXPECT_EQ(fake().printed, "");
}

TEST_F(Surface, FullScreenOpenTakesItsStepsInOrder) {
    ASSERT_EQ(openDisplay(800, 600, 1), 0);
    // The order of the queries matters: the depth of the public mode must be known before the best
    // mode is asked for, and that mode must be known before its dimensions can limit the size.
    EXPECT_EQ(fake().calls,
              (Calls{"CreateGLContext", "LockPubScreen", "GetVPModeID", "GetCyberIDAttr",
                     "BestCModeIDTagList", "GetCyberIDAttr", "GetCyberIDAttr", "OpenScreenTagList",
                     "OpenWindowTagList", "AllocBitMap 800x600", "BindGLContextToBitMap",
                     "glViewport 0 0 800 600", "UnlockPubScreen"}));
    EXPECT_EQ(displaySurface.screen, &fake().customScreen);
    EXPECT_EQ(displaySurface.window, &fake().window);
}

TEST_F(Surface, WindowTagsOfBothModes) {
    // A negative position is allowed in a window and must arrive as a 32-bit value: -5 becomes
    // 0xFFFFFFFB, not a value with its sign carried through 64 bits.
    pluginSettings.left = -5;
    pluginSettings.top = 7;
    pluginSettings.backdrop = -1;  // widened with its sign to a 32-bit value
    ASSERT_EQ(openDisplay(640, 480, 0), 0);
    // The whole list is compared, so an added, missing or moved tag fails the test just as a wrong
    // value does.
    EXPECT_EQ(tagPairs(fake().windowTags), (Tags{{WA_Left, 0xFFFFFFFBu},
                                                 {WA_Top, 7},
                                                 {WA_Width, 640},
                                                 {WA_Height, 480},
                                                 {WA_ReportMouse, TRUE},
                                                 {WA_IDCMP, 0x60061A},
                                                 {WA_Flags, 0x1005},
                                                 {WA_Activate, TRUE},
                                                 {WA_DragBar, TRUE},
                                                 {WA_SizeGadget, TRUE},
                                                 {WA_RMBTrap, TRUE},
                                                 {WA_Borderless, TRUE},
                                                 {WA_Backdrop, 0xFFFFFFFFu}}));
    closeDisplay();

    // The settings still hold left -5, top 7 and backdrop -1, but a full-screen window ignores
    // them: it sits at 0, 0 with a plain TRUE for the backdrop. It also has neither drag bar nor
    // size gadget.
    ASSERT_EQ(openDisplay(640, 480, 1), 0);
    EXPECT_EQ(tagPairs(fake().windowTags),
              (Tags{{WA_Left, 0},
                    {WA_Top, 0},
                    {WA_Width, 640},
                    {WA_Height, 480},
                    {WA_ReportMouse, TRUE},
                    {WA_IDCMP, 0x200418},
                    {WA_Flags, 0x1000},
                    {WA_Activate, TRUE},
                    {WA_RMBTrap, TRUE},
                    {WA_Borderless, TRUE},
                    {WA_Backdrop, TRUE},
                    {WA_CustomScreen, reinterpret_cast<uintptr_t>(&fake().customScreen)}}));
}

TEST_F(Surface, ScreenAndModeTagsCarryTheChosenSizeDepthAndMode) {
    // A mode chosen by the test, so that finding it under SA_DisplayID proves it came from the
    // mode search and not from a fixed value.
    fake().bestMode = 0x40105000;
    ASSERT_EQ(openDisplay(1024, 768, 1), 0);
    // The search asks for the same size and depth that the screen is then opened with; if they
    // differed, the mode might not fit the screen.
    EXPECT_EQ(tagPairs(fake().modeTags), (Tags{{CYBRBIDTG_NominalWidth, 1024},
                                               {CYBRBIDTG_NominalHeight, 768},
                                               {CYBRBIDTG_Depth, 24}}));
    EXPECT_EQ(tagPairs(fake().screenTags), (Tags{{SA_Width, 1024},
                                                 {SA_Height, 768},
                                                 {SA_Depth, 24},
                                                 {SA_Type, CUSTOMSCREEN},
                                                 {SA_Quiet, TRUE},
                                                 {SA_ShowTitle, FALSE},
                                                 {SA_DisplayID, 0x40105000}}));
}

TEST_F(Surface, InvalidModeGoesToTheScreenOpenUnchanged) {
    fake().bestMode = INVALID_ID;
    // The screen open is made to fail as it would for an unusable mode. The fake keeps the tags of
    // the failed call, so they can still be looked at.
    fake().failOpenScreen = true;
    EXPECT_EQ(openDisplay(640, 480, 1), -1);
    // Must stop the test when there are no tags, because back() on an empty vector is undefined.
    ASSERT_FALSE(fake().screenTags.empty());
    EXPECT_EQ(fake().screenTags.back().ti_Tag, SA_DisplayID);
    EXPECT_EQ(fake().screenTags.back().ti_Data, INVALID_ID);
}

// Full screen takes any size that the monitor's mode holds (here 1920 x 1080); any other
// falls back to 320 x 240 as a whole, never one side alone.
TEST_F(Surface, FullScreenSizeLimitsAndWriteBack) {
    // The size asked for and the size that must come out. A row that names no mode gets the
    // default below, whose dimensions are the 1920 x 1080 limit.
    struct Case {
        LONG width, height, fullScreen;
        LONG usedWidth, usedHeight;
        ULONG mode = 0x40101000;
    };
    // The rows test both edges: 1920 x 1080 fits, while 1921 x 1080 and 1920 x 1081 are one pixel
    // over and lose both sides. In 0 x 480 the good height is dropped along with the bad width.
    const Case cases[] = {
        {1920, 1080, 1, 1920, 1080},         {1600, 900, 1, 1600, 900}, {640, 480, 1, 640, 480},
        {1280, 1024, 1, 1280, 1024},         {1921, 1080, 1, 320, 240}, {1920, 1081, 1, 320, 240},
        {2560, 1440, 1, 320, 240},           {-1, -200, 1, 320, 240},   {0, 480, 1, 320, 240},
        {640, 480, 1, 320, 240, INVALID_ID},  // no mode at all: nothing is known to hold it
        {2560, 1440, 0, 2560, 1440},          // no limits in a window
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.width << "x" << c.height << (c.fullScreen ? " full screen" : " window"));
        // Resetting also empties the recorded calls, so the searches below cannot find a line left
        // by the row before.
        resetFakePlatform().bestMode = c.mode;
        ASSERT_EQ(openDisplay(c.width, c.height, c.fullScreen), 0);
        std::string size = std::to_string(c.usedWidth) + "x" + std::to_string(c.usedHeight);
        // The size used must agree in the bitmap, the viewport, the window and the settings; a
        // reduction that missed one of them would draw at one size and show another.
        EXPECT_NE(std::find(fake().calls.begin(), fake().calls.end(), "AllocBitMap " + size),
                  fake().calls.end());
        EXPECT_NE(std::find(fake().calls.begin(), fake().calls.end(),
                            "glViewport 0 0 " + std::to_string(c.usedWidth) + " " +
                                std::to_string(c.usedHeight)),
                  fake().calls.end());
        Tags tags = tagPairs(fake().windowTags);
        // The tag data is held as an unsigned 32-bit value, so the expected size is cast to ULONG
        // before it is widened for the comparison.
        EXPECT_NE(std::find(tags.begin(), tags.end(),
                            std::pair<Tag, uintptr_t>(WA_Width, static_cast<ULONG>(c.usedWidth))),
                  tags.end());
        EXPECT_NE(std::find(tags.begin(), tags.end(),
                            std::pair<Tag, uintptr_t>(WA_Height, static_cast<ULONG>(c.usedHeight))),
                  tags.end());
        EXPECT_EQ(pluginSettings.width, c.usedWidth);
        EXPECT_EQ(pluginSettings.height, c.usedHeight);
    }
}

TEST_F(Surface, ReducedSizeStaysForTheNextWindow) {
    // The width of 2000 is over the limit of 1920, so 320 x 240 is used although the height of
    // 1000 would fit.
    ASSERT_EQ(openDisplay(2000, 1000, 1), 0);
    closeDisplay();
    // Opens with what the first open wrote back, as a switch from full screen to a window does.
    // The size first asked for is gone from the settings by then.
    ASSERT_EQ(openDisplay(pluginSettings.width, pluginSettings.height, 0), 0);
    EXPECT_EQ(fake().calls.back(), "UnlockPubScreen");
    EXPECT_EQ(pluginSettings.width, 320);
    EXPECT_EQ(pluginSettings.height, 240);
    EXPECT_EQ(displaySurface.screen, nullptr);
}

TEST_F(Surface, CustomScreenDepthFollowsThePublicModeWithinSixteenToThirtyTwo) {
    struct Case {
        ULONG modeDepth;
        ULONG screenDepth;
    };
    // A depth outside 16 to 32 becomes 16 and is not moved to the nearer limit: 33 gives 16, not
    // 32. The last row is the largest ULONG, which also must not pass as a usable depth.
    const Case cases[] = {{0, 16},  {8, 16},  {15, 16}, {16, 16},
                          {24, 24}, {32, 32}, {33, 16}, {0xFFFFFFFFu, 16}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.modeDepth);
        resetFakePlatform().modeDepth = c.modeDepth;
        ASSERT_EQ(openDisplay(640, 480, 1), 0);
        Tags screen = tagPairs(fake().screenTags);
        Tags mode = tagPairs(fake().modeTags);
        // The depth is looked for in both tag lists, because the mode search and the screen open
        // must use the same one.
        EXPECT_NE(std::find(screen.begin(), screen.end(),
                            std::pair<Tag, uintptr_t>(SA_Depth, c.screenDepth)),
                  screen.end());
        EXPECT_NE(std::find(mode.begin(), mode.end(),
                            std::pair<Tag, uintptr_t>(CYBRBIDTG_Depth, c.screenDepth)),
                  mode.end());
    }
}

TEST_F(Surface, BitmapTakesDepthAndFriendFromThePublicScreenInBothModes) {
    // Both modes run with both depths, so a bitmap depth that was fixed, or taken from the custom
    // screen, would show in at least one round.
    for (LONG full : {0, 1}) {
        for (UBYTE depth : {UBYTE(24), UBYTE(32)}) {
            SCOPED_TRACE(testing::Message() << "full " << full << " depth " << int(depth));
            FakePlatform& f = resetFakePlatform();
            f.publicDepth = depth;
            f.modeDepth = 8;  // the custom screen gets 16; the bitmap must not follow it
            ASSERT_EQ(openDisplay(640, 480, full), 0);
            EXPECT_EQ(f.bitmapDepth, depth);
            // Even in full screen the friend is the public screen's bitmap and not the custom
            // screen's, which is one reason the public screen stays locked until the bitmap
            // exists.
            EXPECT_EQ(f.bitmapFriend, f.publicScreen.RastPort.BitMap);
            EXPECT_EQ(f.bitmapFlags, 0x13u);
        }
    }
}

TEST_F(Surface, EachFailureReportsAndReleasesWhatItHeld) {
    struct Case {
        const char* name;
        // A pointer to the flag in FakePlatform, so that one loop can switch on a different
        // failure for each row.
        bool FakePlatform::*fail;
        LONG fullScreen;
        const char* message;
        Calls calls;  // the whole open, its message and releases included
        // False only where creating the context is what fails; later failures leave the context
        // for closeDisplay to destroy.
        bool contextKept;
    };
    // A call that fails is not recorded, so each list shows the successful steps, the message if
    // there is one, then the releases. A failed screen or window prints nothing here;
    // openStartupDisplay adds the line for those. The message comes before the releases, and the
    // window is closed before the bitmap is freed and before its screen is closed.
    const Case cases[] = {
        {"context",
         &FakePlatform::failCreateGLContext,
         0,
         "Cannot initialize GL!\n",
         {"Printf Cannot initialize GL!\n"},
         false},
        {"public screen",
         &FakePlatform::failLockPubScreen,
         0,
         "Cannot find pub screen!\n",
         {"CreateGLContext", "Printf Cannot find pub screen!\n"},
         true},
        {"custom screen",
         &FakePlatform::failOpenScreen,
         1,
         "",
         {"CreateGLContext", "LockPubScreen", "GetVPModeID", "GetCyberIDAttr", "BestCModeIDTagList",
          "GetCyberIDAttr", "GetCyberIDAttr", "UnlockPubScreen"},
         true},
        {"window, full screen",
         &FakePlatform::failOpenWindow,
         1,
         "",
         {"CreateGLContext", "LockPubScreen", "GetVPModeID", "GetCyberIDAttr", "BestCModeIDTagList",
          "GetCyberIDAttr", "GetCyberIDAttr", "OpenScreenTagList", "CloseScreen",
          "UnlockPubScreen"},
         true},
        {"window, windowed",
         &FakePlatform::failOpenWindow,
         0,
         "",
         {"CreateGLContext", "LockPubScreen", "UnlockPubScreen"},
         true},
        {"bitmap, windowed",
         &FakePlatform::failAllocBitMap,
         0,
         "Cannot allocate memory for bitmap!\n",
         {"CreateGLContext", "LockPubScreen", "OpenWindowTagList",
          "Printf Cannot allocate memory for bitmap!\n", "CloseWindow", "UnlockPubScreen"},
         true},
        {"bitmap, full screen",
         &FakePlatform::failAllocBitMap,
         1,
         "Cannot allocate memory for bitmap!\n",
         {"CreateGLContext", "LockPubScreen", "GetVPModeID", "GetCyberIDAttr", "BestCModeIDTagList",
          "GetCyberIDAttr", "GetCyberIDAttr", "OpenScreenTagList", "OpenWindowTagList",
          "Printf Cannot allocate memory for bitmap!\n", "CloseWindow", "CloseScreen",
          "UnlockPubScreen"},
         true},
        {"binding, windowed",
         &FakePlatform::failBind,
         0,
         "Cannot create context!\n",
         {"CreateGLContext", "LockPubScreen", "OpenWindowTagList", "AllocBitMap 1920x1080",
          "Printf Cannot create context!\n", "CloseWindow", "FreeBitMap", "UnlockPubScreen"},
         true},
        {"binding, full screen",
         &FakePlatform::failBind,
         1,
         "Cannot create context!\n",
         {"CreateGLContext", "LockPubScreen", "GetVPModeID", "GetCyberIDAttr", "BestCModeIDTagList",
          "GetCyberIDAttr", "GetCyberIDAttr", "OpenScreenTagList", "OpenWindowTagList",
          "AllocBitMap 1920x1080", "Printf Cannot create context!\n", "CloseWindow", "FreeBitMap",
          "CloseScreen", "UnlockPubScreen"},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The reset also clears the flag set by the row before, so exactly one step fails in each
        // round.
        FakePlatform& f = resetFakePlatform();
        freshSettings();
        f.*(c.fail) = true;
        // This size just fits the fake mode, so full screen does not reduce it, and it differs
        // from the 640 x 480 of the settings, so a size written back by mistake would be noticed.
        EXPECT_EQ(openDisplay(1920, 1080, c.fullScreen), -1);
        EXPECT_EQ(f.printed, c.message);
        EXPECT_EQ(f.calls, c.calls);
        // Released parts must also be cleared, or the closeDisplay below would release them a
        // second time.
        EXPECT_EQ(displaySurface.window, nullptr);
        EXPECT_EQ(displaySurface.screen, nullptr);
        EXPECT_EQ(displaySurface.bitmap, nullptr);
        EXPECT_EQ(displaySurface.glContext != nullptr, c.contextKept);
        EXPECT_EQ(pluginSettings.width, 640) << "a failed open writes no size back";
        // What is left is the context, which the next close destroys, and nothing else.
        f.calls.clear();
        closeDisplay();
        EXPECT_EQ(f.calls, c.contextKept ? Calls{"DestroyGLContext"} : Calls{});
    }
}

TEST_F(Surface, CloseReleasesInOrderAndOnlyOnce) {
    ASSERT_EQ(openDisplay(640, 480, 1), 0);
    fake().calls.clear();
    closeDisplay();
    // The window goes before the screen it stands on, and the context lets go of the bitmap before
    // the bitmap is freed. The context itself is destroyed last.
    EXPECT_EQ(fake().calls, (Calls{"CloseWindow", "CloseScreen", "ReleaseGLContextBitMap",
                                   "FreeBitMap", "DestroyGLContext"}));
    // These null pointers are what makes the second close do nothing, and what lets a later open
    // start from an empty surface.
    EXPECT_EQ(displaySurface.window, nullptr);
    EXPECT_EQ(displaySurface.screen, nullptr);
    EXPECT_EQ(displaySurface.bitmap, nullptr);
    EXPECT_EQ(displaySurface.glContext, nullptr);
    fake().calls.clear();
    closeDisplay();
    EXPECT_EQ(fake().calls, Calls{});

    // Back in a window the closed screen is not touched again.
    ASSERT_EQ(openDisplay(640, 480, 0), 0);
    // Dropping the calls of the open leaves just those of the close to compare. CloseScreen must
    // be missing from them, which it would not be if the earlier screen pointer had survived.
    fake().calls.clear();
    closeDisplay();
    EXPECT_EQ(fake().calls,
              (Calls{"CloseWindow", "ReleaseGLContextBitMap", "FreeBitMap", "DestroyGLContext"}));
}

// A window the window manager resized: a new bitmap of its size, the same context moved onto
// it, the old bitmap freed, the viewport and the settings following. Nothing happens for an
// unchanged size or a full-screen display; a failure keeps the old size and says why.
TEST_F(Surface, ResizedWindowTakesANewBitmapForTheSameContext) {
    ASSERT_EQ(openDisplay(640, 480, 0), 0);
    // Kept to show later that the resize moved this context and did not create another.
    GLContext* context = displaySurface.glContext;
    fake().calls.clear();
    EXPECT_EQ(followWindowSize(), 0);
    EXPECT_EQ(fake().calls, Calls{}) << "the size did not change";

    // Changing the fake window stands in for the window manager: followWindowSize compares the
    // window's size with the one in use, and no message is needed for it.
    fake().window.Width = 900;
    fake().window.Height = 700;
    EXPECT_EQ(followWindowSize(), 0);
    // The new bitmap is allocated before the context leaves the old one, so a failed allocation
    // can be given up with nothing to undo. The old bitmap is freed only once the context is bound
    // to the new one.
    EXPECT_EQ(fake().calls,
              (Calls{"LockPubScreen", "AllocBitMap 900x700", "UnlockPubScreen",
                     "ReleaseGLContextBitMap", "BindGLContextToBitMap (other objects)",
                     "FreeBitMap", "glViewport 0 0 900 700"}));
    EXPECT_EQ(displaySurface.glContext, context);
    EXPECT_EQ(displaySurface.bitmap, &fake().resizedBitmap);
    EXPECT_EQ(pluginSettings.width, 900);
    EXPECT_EQ(pluginSettings.height, 700);

    // The failures that come before the context is touched, each with its message and the complete
    // list of calls.
    struct Failure {
        bool FakePlatform::*fail;
        const char* printed;
        Calls calls;
    };
    // Here the lock is given back before the message is printed, unlike in openDisplay, where the
    // message comes first.
    const Failure failures[] = {
        {&FakePlatform::failAllocBitMap,
         "Cannot allocate memory for bitmap!\n",
         {"LockPubScreen", "UnlockPubScreen", "Printf Cannot allocate memory for bitmap!\n"}},
        {&FakePlatform::failLockPubScreen,
         "Cannot find pub screen!\n",
         {"Printf Cannot find pub screen!\n"}},
    };
    for (const Failure& f : failures) {
        SCOPED_TRACE(f.printed);
        fake().calls.clear();
        fake().printed.clear();
        // The flag is set just for this one call and cleared after it. Resetting the whole fake
        // would lose the open window that the test goes on with.
        fake().*(f.fail) = true;
        // The height stays 700, so the window is now 300 x 700 against a surface of 900 x 700. As
        // a failure does not take over the new size, the following calls see the difference again
        // and retry.
        fake().window.Width = 300;
        EXPECT_EQ(followWindowSize(), -1);
        fake().*(f.fail) = false;
        EXPECT_EQ(fake().printed, f.printed);
        EXPECT_EQ(fake().calls, f.calls);
        EXPECT_EQ(displaySurface.bitmap, &fake().resizedBitmap);
        EXPECT_EQ(pluginSettings.width, 900) << "the old size stays";
    }
    // A binding that fails goes back to the old bitmap, which stays.
    fake().calls.clear();
    // Fails one binding only, so that the binding back to the old bitmap can succeed; failBind
    // would stop both.
    fake().failNextBind = true;
    EXPECT_EQ(followWindowSize(), -1);
    // The failed binding leaves no line of its own. The new bitmap, 300 x 700 from the loop above,
    // is freed, and the last line is the context going back to the old bitmap.
    EXPECT_EQ(fake().calls, (Calls{"LockPubScreen", "AllocBitMap 300x700", "UnlockPubScreen",
                                   "ReleaseGLContextBitMap", "Printf Cannot create context!\n",
                                   "FreeBitMap", "BindGLContextToBitMap (other objects)"}));
    EXPECT_EQ(displaySurface.bitmap, &fake().resizedBitmap);

    closeDisplay();
    ASSERT_EQ(openDisplay(640, 480, 1), 0);
    fake().calls.clear();
    // Returns 0 because there is nothing to follow, which a caller must not take for a failure.
    EXPECT_EQ(followWindowSize(), 0);
    EXPECT_EQ(fake().calls, Calls{}) << "full screen keeps its screen's size";
}

TEST_F(Surface, StartupOpenLoadsTheTextureSetsTheStateAndTheSignal) {
    pluginSettings.width = 320;
    pluginSettings.height = 200;
    pluginSettings.fullScreen = -1;  // any nonzero value is full screen
    // Success is 1 here and failure 0, the reverse in sense of openDisplay, which gives 0 for
    // success and -1 for failure.
    ASSERT_EQ(openStartupDisplay(), 1);
    // The last six calls. The first of them, the unlock, ends the open, so the texture and the GL
    // state must come after it, when the context is already bound. The ASSERT above keeps this
    // from counting back through a list that a failed open left too short.
    Calls tail(fake().calls.end() - 6, fake().calls.end());
    EXPECT_EQ(tail,
              (Calls{"UnlockPubScreen", "loadTexture PROGDIR:GlowfieldData/TEXAL.png",
                     gl("glColorMaterial", {GL_FRONT, GL_DIFFUSE}), gl("glEnable", {GL_NORMALIZE}),
                     gl("glBlendFunc", {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA}),
                     gl("glPolygonMode", {GL_FRONT, GL_FILL})}));
    EXPECT_NE(displaySurface.screen, nullptr);
    // A mask and not a bit number: signal bit 21 of the fake window's port gives 1 << 21, which is
    // 0x200000.
    EXPECT_EQ(displaySurface.windowSignal, 1u << 21);
}

TEST_F(Surface, StartupOpenThatFailsSaysSoAfterTheOpensOwnMessage) {
    struct Case {
        bool FakePlatform::*fail;
        const char* printed;
    };
    // One failure that prints a message of its own and one that prints none, so the general line
    // must follow in both cases and appear once.
    const Case cases[] = {
        {&FakePlatform::failLockPubScreen, "Cannot find pub screen!\nCannot open any window\n"},
        {&FakePlatform::failOpenWindow, "Cannot open any window\n"},
    };
    for (const Case& c : cases) {
        FakePlatform& f = resetFakePlatform();
        f.*(c.fail) = true;
        EXPECT_EQ(openStartupDisplay(), 0);
        EXPECT_EQ(f.printed, c.printed);
        // Counts texture loads and GL calls, which must not happen without a bound context.
        EXPECT_EQ(std::count_if(f.calls.begin(), f.calls.end(),
                                [](const std::string& l) {
                                    // rfind with position 0 tests for a prefix. The case of the
                                    // letters matters: "CreateGLContext" does not begin with "gl"
                                    // and is not counted.
                                    return l.rfind("loadTexture", 0) == 0 || l.rfind("gl", 0) == 0;
                                }),
                  0);
        // Without a window there is no port to wait on, so the mask must be empty.
        EXPECT_EQ(displaySurface.windowSignal, 0u);
    }
}

}  // namespace
