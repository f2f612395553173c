// Which of x264's streams a skipped picture can repeat: those without B-frames, with one
// reference picture and CAVLC. For any other the render hands repeats to the encoder.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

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
        {"ultrafast", "", true},           {"ultrafast", "keyint=300", true},
        {"veryfast", "", false},            // B-frames, CABAC
        {"ultrafast", "bframes=2", false},  // pictures out of order
        {"ultrafast", "ref=2", false},      // a repeat would push the encoder's reference out
        {"ultrafast", "cabac=1", false},   {"ultrafast", "weightp=1", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(repeatable(c.preset, c.params), c.usable) << c.preset << " " << c.params;
}

// A decoded picture's luma and chroma, rows packed.
using Planes = std::string;

Planes planesOf(const AVFrame* f) {
    Planes p;
    for (int plane = 0; plane < 3; ++plane) {
        int w = plane ? f->width / 2 : f->width, h = plane ? f->height / 2 : f->height;
        for (int y = 0; y < h; ++y)
            p.append(reinterpret_cast<const char*>(f->data[plane] + y * f->linesize[plane]),
                     static_cast<size_t>(w));
    }
    return p;
}

// The render's own x264 settings, a key picture every `keyint` pictures.
AVCodecContext* openX264(int keyint) {
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    AVCodecContext* c = avcodec_alloc_context3(codec);
    c->width = 96;
    c->height = 72;
    c->time_base = AVRational{1, 15};
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    c->gop_size = keyint;
    c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    av_opt_set(c->priv_data, "preset", "ultrafast", 0);
    av_opt_set(c->priv_data, "qp", "18", 0);
    av_opt_set(c->priv_data, "mbtree", "0", 0);
    if (avcodec_open2(c, codec, nullptr) < 0) avcodec_free_context(&c);
    return c;
}

// Decodes the packets (Annex B) in order after the parameter sets in `header`; false at the
// first fault the decoder finds or says.
bool decodeAll(const std::vector<uint8_t>& header, const std::vector<std::vector<uint8_t>>& packets,
               std::vector<Planes>& pictures) {
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    AVCodecContext* d = avcodec_alloc_context3(codec);
    d->extradata = static_cast<uint8_t*>(av_mallocz(header.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    std::memcpy(d->extradata, header.data(), header.size());
    d->extradata_size = static_cast<int>(header.size());
    d->err_recognition = AV_EF_EXPLODE | AV_EF_BITSTREAM | AV_EF_BUFFER;
    d->thread_count = 1;
    bool clean = avcodec_open2(d, codec, nullptr) >= 0;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    for (size_t i = 0; clean && i <= packets.size(); ++i) {
        if (i < packets.size()) {
            av_new_packet(packet, static_cast<int>(packets[i].size()));
            std::memcpy(packet->data, packets[i].data(), packets[i].size());
            packet->pts = packet->dts = static_cast<int64_t>(i);
            clean = avcodec_send_packet(d, packet) >= 0;
            av_packet_unref(packet);
        } else {
            avcodec_send_packet(d, nullptr);
        }
        while (clean && avcodec_receive_frame(d, frame) >= 0) {
            clean = !frame->decode_error_flags && !(frame->flags & AV_FRAME_FLAG_CORRUPT);
            pictures.push_back(planesOf(frame));
        }
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&d);
    return clean;
}

TEST(H264Repeats, RepeatsShowTheLastPictureAndTheEncodersPicturesStayAsTheyWere) {
    ASSERT_NE(avcodec_find_encoder_by_name("libx264"), nullptr);
    av_log_set_level(AV_LOG_QUIET);  // faults are counted by the decoder's results
    struct Case {
        const char* what;
        int keyint;
        int pictures;
        std::vector<int> repeats;  // after each picture, in turn
    };
    // Key pictures every few pictures, and the frame numbers running past their wrap (4 bits
    // for x264's quickest streams) between two key pictures.
    const Case cases[] = {
        {"no repeats", 5, 12, {0}},
        {"one after each, past two key pictures", 5, 12, {1}},
        {"many, across the frame numbers' wrap", 40, 14, {3, 0, 1}},
        {"repeats right before each key picture", 4, 12, {0, 0, 0, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AVCodecContext* enc = openX264(c.keyint);
        ASSERT_NE(enc, nullptr);
        H264Repeats repeats;
        ASSERT_TRUE(startH264Repeats(repeats, enc->extradata, enc->extradata_size));
        std::vector<uint8_t> header(enc->extradata, enc->extradata + enc->extradata_size);
        AVFrame* picture = av_frame_alloc();
        picture->format = AV_PIX_FMT_YUV420P;
        picture->width = enc->width;
        picture->height = enc->height;
        ASSERT_GE(av_frame_get_buffer(picture, 0), 0);
        AVPacket* packet = av_packet_alloc();
        std::vector<std::vector<uint8_t>> plain, withRepeats;
        std::vector<int> shownAfter;  // how many repeats follow each encoder picture
        int sent = 0, received = 0;
        auto receive = [&]() {
            while (avcodec_receive_packet(enc, packet) >= 0) {
                plain.emplace_back(packet->data, packet->data + packet->size);
                std::vector<uint8_t> renumbered;
                bool changed = false;
                std::string error;
                ASSERT_TRUE(renumberH264Packet(repeats, packet->data, packet->size, renumbered,
                                               changed, error))
                    << error;
                withRepeats.push_back(changed ? renumbered : plain.back());
                int n = c.repeats[static_cast<size_t>(received) % c.repeats.size()];
                for (int k = 0; k < n; ++k) withRepeats.push_back(h264RepeatPacket(repeats));
                shownAfter.push_back(n);
                ++received;
                av_packet_unref(packet);
            }
        };
        for (; sent < c.pictures; ++sent) {
            ASSERT_GE(av_frame_make_writable(picture), 0);
            // A gradient that moves, so that every picture differs from the one before.
            for (int y = 0; y < picture->height; ++y)
                for (int x = 0; x < picture->width; ++x)
                    picture->data[0][y * picture->linesize[0] + x] = static_cast<uint8_t>(
                        16 + (x * 2 + y + sent * 9) % 200);
            for (int plane = 1; plane < 3; ++plane)
                for (int y = 0; y < picture->height / 2; ++y)
                    std::memset(picture->data[plane] + y * picture->linesize[plane],
                                128 + plane * 10 - sent, picture->width / 2);
            picture->pts = sent;
            ASSERT_GE(avcodec_send_frame(enc, picture), 0);
            receive();
        }
        avcodec_send_frame(enc, nullptr);
        receive();
        av_packet_free(&packet);
        av_frame_free(&picture);
        avcodec_free_context(&enc);
        ASSERT_EQ(received, c.pictures);

        std::vector<Planes> original, shown;
        ASSERT_TRUE(decodeAll(header, plain, original));
        ASSERT_TRUE(decodeAll(header, withRepeats, shown));
        ASSERT_EQ(shown.size(), withRepeats.size());
        // Every encoder picture decodes as it did without the repeats, and each repeat shows
        // the picture before it again, exactly.
        size_t at = 0;
        for (int i = 0; i < c.pictures; ++i) {
            EXPECT_TRUE(shown[at] == original[static_cast<size_t>(i)]) << "picture " << i;
            for (int k = 0; k < shownAfter[static_cast<size_t>(i)]; ++k)
                EXPECT_TRUE(shown[at + 1 + static_cast<size_t>(k)] ==
                            original[static_cast<size_t>(i)])
                    << "repeat " << k << " after picture " << i;
            at += 1 + static_cast<size_t>(shownAfter[static_cast<size_t>(i)]);
        }
    }
}

}  // namespace
