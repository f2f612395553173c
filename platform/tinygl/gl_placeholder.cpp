// Placeholder until the GL component lands.
#include "platform/tinygl/tinygl.h"
bool tinyglBackingUsable() { return false; }
