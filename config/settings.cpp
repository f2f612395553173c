/*
 * Holds the program's one global settings record, resets it to defaults, and keeps the length and
 * frame-rate limits that the option parser relies on.
 */
#include "config/settings.h"

#include <cstring>

PluginSettings pluginSettings;

void resetPluginSettings(PluginSettings* s) {
    *s = PluginSettings{};
    s->width = 640;
    s->height = 480;
    s->levelColour1 = {0.0f, 0.0f, 1.0f};
    s->levelColour2 = {0.0f, 1.0f, 0.0f};
    s->levelColour3 = {1.0f, 0.0f, 0.0f};
    s->fps = FPS_DEFAULT;
    setPictureFile(s, DEFAULT_PICTURE_FILE);
}

bool setPictureFile(PluginSettings* s, const char* file) {
    const size_t length = strlen(file);
    // The terminating zero needs a byte too; a refused name leaves the old one.
    if (length >= sizeof s->pictureFile) return false;
    memcpy(s->pictureFile, file, length + 1);
    return true;
}

LONG limitedFps(LONG fps) {
    return fps < FPS_LOWEST ? FPS_LOWEST : fps > FPS_HIGHEST ? FPS_HIGHEST : fps;
}
