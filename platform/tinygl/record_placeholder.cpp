// Placeholder until the recording GL component lands.
#include "platform/tinygl/tinygl.h"
bool tinyglBackingUsable() { return true; }
