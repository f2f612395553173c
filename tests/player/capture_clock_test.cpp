// Which captured frame is heard: a monitor's latency puts the frame heard that far behind the
// last one recorded; no latency ever puts it past what has been recorded.
#include <gtest/gtest.h>

#include "audio/capture/capture_stream.h"

namespace {

TEST(CaptureClock, AMonitorsLatencyPutsTheFrameHeardBehindTheLastRecorded) {
    const struct {
        uint64_t captured;
        int64_t latencyUsec;
        bool negative;
        int rate;
        int64_t heard;
    } cases[] = {
        {44100, 0, false, 44100, 44100},
        {44100, 20000, true, 44100, 44100 - 882},     // a monitor 20 ms ahead of its output
        {96000, 500000, true, 48000, 96000 - 24000},  // a deep one, at another rate
        {100, 20000, true, 44100, 100 - 882},         // just opened: heard before the first
        {44100, 20000, false, 44100, 44100},          // never a frame not yet recorded
    };
    for (const auto& c : cases)
        EXPECT_EQ(heardWhenCaptured(c.captured, c.latencyUsec, c.negative, c.rate), c.heard)
            << c.captured << " " << c.latencyUsec << " " << c.negative;
}

}  // namespace
