// icon.library: an object's icon and its tool types.
//
// On this platform the icon of `name` is the text file `<name>.info`, one tool type per
// line (NAME=value, or NAME alone), so that it can be written with any editor. A tool type
// in parentheses, such as (WIDTH=640), is switched off: it stays in the icon as a note and
// is never found.
#pragma once
#include "platform/exec/types.h"

struct DiskObject {
    STRPTR* do_ToolTypes;  // null-terminated; owned by the DiskObject
};

// The icon of `name` (a path, relative names against the current directory), or null when
// `<name>.info` is missing, unreadable or not a text file. Release it with FreeDiskObject.
// Fails as "GetDiskObject" (with the name) under HOSTED_FAIL.
DiskObject* GetDiskObject(CONST_STRPTR name);
// Releases an icon from GetDiskObject together with its tool types; null is ignored.
void FreeDiskObject(DiskObject* diskObject);

// The value of the tool type `typeName` in a null-terminated array: the text after the
// first '=', an empty string for an entry without '=', null when there is no such entry.
// Names compare without regard to case. The result points into the array.
CONST_STRPTR FindToolType(CONST_STRPTR const* toolTypeArray, CONST_STRPTR typeName);
