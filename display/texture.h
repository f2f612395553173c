// The picture layer's texture: decoded from a picture file, uploaded into the current context.
#pragma once
#include "config/settings.h"
#include "platform/exec/types.h"
#include "platform/tinygl/tinygl.h"

struct TextureImage {
    LONG width;
    LONG height;
    LONG bytesPerPixel;  // 3 or 4
    UBYTE* pixels;
};

extern TextureImage textureImage;
extern GLuint backgroundTexture;

constexpr const char* TEXTURE_FILE = DEFAULT_PICTURE_FILE;

LONG loadTexture(CONST_STRPTR fileName, GLuint* textureName);  // 1 defined, 0 not
LONG decodePicture(CONST_STRPTR fileName);                     // 0 success, 1 failure
