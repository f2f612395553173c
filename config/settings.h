// What the user chooses before the visualiser starts: display size, position and kind,
// clear colour, the three level colours, a fixed spin speed, the pictures a second, how
// smooth edges are drawn and the turning picture.
#pragma once
#include "platform/exec/types.h"

struct WBStartup;

// The turning picture unless the user names another.
constexpr const char* DEFAULT_PICTURE_FILE = "PROGDIR:GlowfieldData/TEXAL.png";
// Room for a picture's file name, its terminating NUL included.
constexpr int PICTURE_FILE_SIZE = 1024;

struct ColourRGB {
    float red, green, blue;
};

struct PluginSettings {
    LONG width;  // pixels; every successful display open writes back the size it used
    LONG height;
    LONG left;  // window position on the screen
    LONG top;
    WORD fullScreen;
    WORD backdrop;
    ColourRGB clearColour;
    ColourRGB levelColour1;  // quiet
    ColourRGB levelColour2;  // middle
    ColourRGB levelColour3;  // loud
    float rotateSpeed;       // degrees per frame; 0 = follow the music
    LONG fps;                // pictures a second, FPS_LOWEST to FPS_HIGHEST; FPS_AUTO: the
                             // monitor's refresh rate
    LONG antialias = 1;      // GL samples a pixel: 1 (hard edges, in any fresh record), 2 or 4
    char pictureFile[PICTURE_FILE_SIZE];  // the turning picture, NUL-terminated
};

constexpr LONG FPS_DEFAULT = 15;
constexpr LONG FPS_LOWEST = 15;
constexpr LONG FPS_HIGHEST = 240;
constexpr LONG FPS_AUTO = 0;

// A frame rate asked for, kept within FPS_LOWEST to FPS_HIGHEST.
LONG limitedFps(LONG fps);

extern PluginSettings pluginSettings;

// Every field at its default.
void resetPluginSettings(PluginSettings* settings);
// Names the turning picture; false (the name kept) when `file` does not fit.
bool setPictureFile(PluginSettings* settings, const char* file);
// The shell's options (argument count above 0).
void parseCommandLine(LONG argc, char** argv);
// The tool types of the Workbench arguments' icons (an icon start).
void readToolTypes(const WBStartup* startup);
