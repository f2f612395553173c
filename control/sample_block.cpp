#include "control/host_link.h"
#include "platform/exec/hosted_exec.h"

namespace {
constexpr ULONG SAMPLE_BLOCK_BYTES = 1024 * sizeof(WORD);
}

const WORD* currentSampleBlock() {
    if (!hostLinkShared) return nullptr;
    // The player wrote this address: trust it only inside a live public block of full size.
    const WORD* block = pointerAt<const WORD>(hostLinkShared->samplePointer);
    if (!block || !hostedReadablePublic(block, SAMPLE_BLOCK_BYTES)) return nullptr;
    return block;
}
