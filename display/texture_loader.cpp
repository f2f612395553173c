#include "display/texture.h"

TextureImage textureImage;
GLuint backgroundTexture;
