// The one way a 32-bit address field refuses an address: loudly, as a programming error.
#include "platform/exec/types.h"
#include "platform/host/hosted.h"

void hostedAddressTooWide(const void* p) {
    hosted::fatal("platform: address %p stored in a 32-bit field lies outside public memory", p);
}
