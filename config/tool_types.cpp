// The tool types of an icon start: the icons of every Workbench argument in turn, so that a
// later argument overrides an earlier one.
#include <string>

#include "config/settings.h"
#include "platform/dos/dos.h"
#include "platform/icon/icon.h"
#include "platform/workbench/startup.h"

namespace {

// StrToLong's value; a value without digits counts as 0.
LONG numberOfValue(CONST_STRPTR value) {
    LONG number = 0;
    StrToLong(value, &number);
    return number;
}

// Position and size from an icon: 9 or less becomes 10, then above 3000 becomes 640.
LONG limitedNumberOfValue(CONST_STRPTR value) {
    LONG number = numberOfValue(value);
    if (number <= 9) number = 10;
    if (number > 3000) number = 640;
    return number;
}

void applyLimited(CONST_STRPTR const* toolTypes, CONST_STRPTR name, LONG& field) {
    if (CONST_STRPTR value = FindToolType(toolTypes, name)) field = limitedNumberOfValue(value);
}

void applyFlag(CONST_STRPTR const* toolTypes, CONST_STRPTR name, WORD& field) {
    if (FindToolType(toolTypes, name)) field = 1;
}

void applyScaled(CONST_STRPTR const* toolTypes, CONST_STRPTR name, float scale, float& field) {
    if (CONST_STRPTR value = FindToolType(toolTypes, name))
        field = static_cast<float>(numberOfValue(value)) / scale;
}

// FPS=N (kept within 15 to 240) or FPS=AUTO in any case; a value that is neither changes nothing.
void applyFps(CONST_STRPTR const* toolTypes, LONG& field) {
    CONST_STRPTR value = FindToolType(toolTypes, "FPS");
    if (!value) return;
    std::string word = value;
    for (char& ch : word) ch = static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch - 'A' + 'a' : ch);
    if (word == "auto") {
        field = FPS_AUTO;
        return;
    }
    LONG number = 0;
    if (StrToLong(value, &number) >= 0) field = limitedFps(number);
}

// GL samples a pixel: 1, 2 or 4; any other value is said and changes nothing.
void applySamples(CONST_STRPTR const* toolTypes, CONST_STRPTR name, LONG& field) {
    CONST_STRPTR value = FindToolType(toolTypes, name);
    if (!value) return;
    LONG n = numberOfValue(value);
    if (n == 1 || n == 2 || n == 4) {
        field = n;
        return;
    }
    const std::string note = std::string("glowfield: ") + name +
                             " takes 1, 2 or 4 samples a pixel, not \"" + value + "\"; ignored\n";
    FPuts(ErrorOutput(), note.c_str());
}

void applyIcon(CONST_STRPTR const* t) {
    PluginSettings& s = pluginSettings;
    applyLimited(t, "X", s.left);
    applyLimited(t, "Y", s.top);
    applyLimited(t, "WIDTH", s.width);
    applyLimited(t, "HEIGHT", s.height);
    applyFlag(t, "BACKDROP", s.backdrop);
    applyFlag(t, "FULLSCREEN", s.fullScreen);
    applyScaled(t, "RED", 255.0f, s.clearColour.red);
    applyScaled(t, "GREEN", 255.0f, s.clearColour.green);
    applyScaled(t, "BLUE", 255.0f, s.clearColour.blue);
    applyScaled(t, "RED1", 255.0f, s.levelColour1.red);
    applyScaled(t, "GREEN1", 255.0f, s.levelColour1.green);
    applyScaled(t, "BLUE1", 255.0f, s.levelColour1.blue);
    applyScaled(t, "RED2", 255.0f, s.levelColour2.red);
    applyScaled(t, "GREEN2", 255.0f, s.levelColour2.green);
    applyScaled(t, "BLUE2", 255.0f, s.levelColour2.blue);
    applyScaled(t, "RED3", 255.0f, s.levelColour3.red);
    applyScaled(t, "GREEN3", 255.0f, s.levelColour3.green);
    applyScaled(t, "BLUE3", 255.0f, s.levelColour3.blue);
    applyScaled(t, "ROTATE_SPEED", 100.0f, s.rotateSpeed);
    applyFps(t, s.fps);
    applySamples(t, "ANTIALIAS", s.antialias);
    if (CONST_STRPTR picture = FindToolType(t, "PICTURE"); picture && !setPictureFile(&s, picture))
        FPuts(ErrorOutput(), "glowfield: ignoring the tool type PICTURE: the name is too long\n");
}

}  // namespace

void readToolTypes(const WBStartup* startup) {
    if (!startup || !startup->sm_ArgList) return;
    for (LONG i = 0; i < startup->sm_NumArgs; ++i) {
        const WBArg& arg = startup->sm_ArgList[i];
        if (!arg.wa_Name || !arg.wa_Name[0]) continue;

        // The icon is looked up by name in the argument's own drawer.
        std::string name = arg.wa_Name;
        if (arg.wa_Lock) {
            const char* drawer = hostedLockPath(arg.wa_Lock);
            if (!drawer || !drawer[0]) continue;
            name = std::string(drawer) + "/" + name;
        }
        DiskObject* icon = GetDiskObject(name.c_str());
        if (!icon) continue;
        applyIcon(icon->do_ToolTypes);
        FreeDiskObject(icon);
    }
}
