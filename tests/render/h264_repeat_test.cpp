// Which of x264's streams a skipped picture can repeat: those without B-frames, with one
// reference picture and CAVLC. For any other the render hands repeats to the encoder.
#include <gtest/gtest.h>

#include "render/h264_repeat.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
}

namespace {

// The parameter sets x264 writes for these settings, as the render opens it.
bool repeatable(const char* preset, const char* params) {
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (!codec) return false;
    AVCodecContext* c = avcodec_alloc_context3(codec);
    c->width = 96;
    c->height = 72;
    c->time_base = AVRational{1, 15};
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    av_opt_set(c->priv_data, "preset", preset, 0);
    av_opt_set(c->priv_data, "x264-params", params, 0);
    bool usable = false;
    if (avcodec_open2(c, codec, nullptr) >= 0) {
        H264Repeats repeats;
        usable = startH264Repeats(repeats, c->extradata, c->extradata_size);
        EXPECT_TRUE(!usable || repeats.macroblocks == 6 * 5) << preset << " " << params;
    } else {
        ADD_FAILURE() << "x264 does not open with " << preset << " " << params;
    }
    avcodec_free_context(&c);
    return usable;
}

TEST(H264Repeats, OnlyStreamsASkippedPictureCanFollow) {
    ASSERT_NE(avcodec_find_encoder_by_name("libx264"), nullptr);
    av_log_set_level(AV_LOG_ERROR);
    struct Case {
        const char* preset;
        const char* params;
        bool usable;
    };
    const Case cases[] = {
        {"ultrafast", "", true},
        {"ultrafast", "keyint=300", true},
        {"veryfast", "", false},            // B-frames, CABAC
        {"ultrafast", "bframes=2", false},  // pictures out of order
        {"ultrafast", "ref=2", false},      // a repeat would push the encoder's reference out
        {"ultrafast", "cabac=1", false},
        {"ultrafast", "weightp=1", false},
    };
    for (const Case& c : cases) EXPECT_EQ(repeatable(c.preset, c.params), c.usable) << c.preset << " " << c.params;
}

}  // namespace
