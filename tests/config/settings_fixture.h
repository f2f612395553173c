// Shared by the settings tests: the settings compared field by field, so that a failure
// names the field that differs.
#pragma once
#include <gtest/gtest.h>

#include <cstring>

#include "config/settings.h"

// Compares two PluginSettings member by member and supplies the literal baseline that a test
// changes to form its expected value. The checks are EXPECT ones, so a mismatch is recorded and
// the remaining members are still compared. Each colour goes through one helper, whose label tells
// four otherwise identical sets of channel messages apart.
inline void expectColour(const char* what, const ColourRGB& got, const ColourRGB& want) {
    EXPECT_FLOAT_EQ(got.red, want.red) << what << " red";
    EXPECT_FLOAT_EQ(got.green, want.green) << what << " green";
    EXPECT_FLOAT_EQ(got.blue, want.blue) << what << " blue";
}

inline void expectSettings(const PluginSettings& got, const PluginSettings& want) {
    EXPECT_EQ(got.width, want.width);
    EXPECT_EQ(got.height, want.height);
    EXPECT_EQ(got.left, want.left);
    EXPECT_EQ(got.top, want.top);
    EXPECT_EQ(got.fullScreen, want.fullScreen);
    EXPECT_EQ(got.backdrop, want.backdrop);
    expectColour("clearColour", got.clearColour, want.clearColour);
    expectColour("levelColour1", got.levelColour1, want.levelColour1);
    expectColour("levelColour2", got.levelColour2, want.levelColour2);
    expectColour("levelColour3", got.levelColour3, want.levelColour3);
    EXPECT_FLOAT_EQ(got.rotateSpeed, want.rotateSpeed);
    EXPECT_EQ(got.fps, want.fps);
    EXPECT_EQ(got.antialias, want.antialias);
    // Text up to the terminating zero is compared; leftover bytes behind it do not count.
    EXPECT_STREQ(got.pictureFile, want.pictureFile);
}

// The settings of a start with nothing configured, written out literally.
inline PluginSettings freshStartSettings() {
    PluginSettings s;
    s.width = 640;
    s.height = 480;
    s.left = 0;
    s.top = 0;
    s.fullScreen = 0;
    s.backdrop = 0;
    s.clearColour = {0.0f, 0.0f, 0.0f};
    // Channels run on a scale where 1 is a tool type's 255, so BLUE1=255 gives this blue.
    s.levelColour1 = {0.0f, 0.0f, 1.0f};
    s.levelColour2 = {0.0f, 1.0f, 0.0f};
    s.levelColour3 = {1.0f, 0.0f, 0.0f};
    s.rotateSpeed = 0.0f;
    s.fps = 15;
    strcpy(s.pictureFile, "PROGDIR:GlowfieldData/TEXAL.png");
    return s;
}
