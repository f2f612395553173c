// The tags with which the texture loader asks datatypes for a picture, for tests that ask the
// same way.
#pragma once
#include "platform/datatypes/datatypes.h"

inline const TagItem pictureTags[] = {
    {DTA_GroupID, GID_PICTURE},
    {PDTA_DestMode, PMODE_V43},
    {PDTA_Remap, FALSE},
    {TAG_DONE, 0},
};
