// The size a picture file claims, read from its header alone, before any decoder runs.
#pragma once
#include <cstdint>

struct ClaimedSize {
    bool known = false;  // false: not one of the formats below, or the header ends early
    uint64_t width = 0;
    uint64_t height = 0;
    uint64_t passes = 1;  // the decoder's passes over the picture: the scans of a JPEG
};

// GIF (its logical screen and its images: the first that is too large, else the first image),
// BMP, JPEG (its frame header, and its scans up to the first that makes decoding too long)
// and TGA. TGA has no signature: as the image library does, a
// name ending in ".tga" is taken for one, and nothing else is.
ClaimedSize claimedPictureSize(const char* hostPath);
