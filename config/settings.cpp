/*
 * Owns the shared settings; a reset zeroes every field, then sets just the nonzero defaults.
 */
#include "config/settings.h"

PluginSettings pluginSettings;

void resetPluginSettings(PluginSettings* s) {
    *s = PluginSettings{};
    s->width = 640;
    s->height = 480;
    s->levelColour1 = {0.0f, 0.0f, 1.0f};
    s->levelColour2 = {0.0f, 1.0f, 0.0f};
    s->levelColour3 = {1.0f, 0.0f, 0.0f};
}
