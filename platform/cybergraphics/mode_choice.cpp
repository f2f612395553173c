/*
 * Scans the mode table once, keeping a pointer to the best entry so far with its three scores,
 * which are compared in order: missing pixels, spare area, depth distance.
 */
#include "platform/cybergraphics/mode_choice.h"

#include "platform/graphics/graphics.h"

namespace {

unsigned long long shortfall(ULONG want, LONG have) {
    unsigned long long h = have > 0 ? static_cast<unsigned long long>(have) : 0;
    return want > h ? want - h : 0;
}

}  // namespace

ULONG chooseDisplayMode(const std::vector<HostedDisplayMode>& modes, ULONG width, ULONG height,
                        ULONG depth) {
    if (modes.empty() || width == 0 || height == 0) return INVALID_ID;
    const HostedDisplayMode* best = nullptr;
    unsigned long long bestShort = 0, bestSpare = 0, bestDepth = 0;
    for (const HostedDisplayMode& m : modes) {
        // The sides are judged apart because area alone misleads: for 800 x 600, a 1024 x 500 mode
        // has area to spare but lacks 100 rows, so 1024 x 768 (lack 0, spare 306432) beats it.
        unsigned long long lack = shortfall(width, m.width) + shortfall(height, m.height);
        unsigned long long area = static_cast<unsigned long long>(m.width > 0 ? m.width : 0) *
                                  static_cast<unsigned long long>(m.height > 0 ? m.height : 0);
        unsigned long long wanted = static_cast<unsigned long long>(width) * height;
        unsigned long long spare = area > wanted ? area - wanted : 0;
        unsigned long long depthGap = m.depth > depth ? m.depth - depth : depth - m.depth;
        // Strict comparisons leave an earlier mode in place on a full tie, which keeps the table's
        // order meaningful.
        bool better = !best || lack < bestShort || (lack == bestShort && spare < bestSpare) ||
                      (lack == bestShort && spare == bestSpare && depthGap < bestDepth);
        if (better) {
            best = &m;
            bestShort = lack;
            bestSpare = spare;
            bestDepth = depthGap;
        }
    }
    return best->id;
}
