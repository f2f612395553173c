/*
 * Makes and examines the media the render tests work with: it writes a WAV that starts silent,
 * reads PNG pictures and sorts their pixels by colour, and inspects videos through FFmpeg.
 * probeVideo reads packets without decoding the whole file, which is enough for codecs, counts and
 * lengths, while decodeVideo decodes strictly and keeps each picture in memory; chromaOfFrame
 * builds on the latter. The functions share no state and can be called in any order.
 */
#include "tests/render/render_fixtures.h"

#include <png.h>
#include <sndfile.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

// `length` is the whole file, silence included: 1 s of silence in 3 s at 44100 Hz makes 132300
// frames, with sound from frame 44100 on. The wave changes sign every 50 frames, which is 441 Hz
// at that rate.
bool writeSilenceThenTone(const std::string& path, double silence, double length, int rate) {
    SF_INFO info = {};
    info.samplerate = rate;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f) return false;
    const int64_t quiet = static_cast<int64_t>(silence * rate),
                  frames = static_cast<int64_t>(length * rate);
    std::vector<int16_t> data(static_cast<size_t>(frames) * 2, 0);
    // A square wave: the landscape takes pairs of neighbouring values, so every pair is loud.
    for (int64_t i = quiet; i < frames; ++i)
        data[2 * i] = data[2 * i + 1] = static_cast<int16_t>((i / 50) % 2 ? 8000 : -8000);
    // Counts frames, not single values, so the result is compared with `frames`; a short write
    // gives false.
    sf_count_t n = sf_writef_short(f, data.data(), frames);
    sf_close(f);
    return n == frames;
}

bool readPng(const std::string& path, RgbImage& image) {
    png_image png = {};
    // libpng's simplified reader refuses a structure whose version is not set.
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) return false;
    // Set between the two calls: the first fills in the file's own format, and PNG_IMAGE_SIZE and
    // the second go by the one chosen here. At 3 bytes a pixel, 2 by 2 pixels need 12 bytes.
    png.format = PNG_FORMAT_RGB;
    image.width = static_cast<int>(png.width);
    image.height = static_cast<int>(png.height);
    image.rgb.resize(PNG_IMAGE_SIZE(png));
    bool ok = png_image_finish_read(&png, nullptr, image.rgb.data(), 0, nullptr);
    png_image_free(&png);
    return ok;
}

// A colour counts as quiet, middle or loud when blue, green or red leads both others by at least
// 40. (30, 60, 200) is quiet; (200, 180, 20) is other, because red leads green by only 20.
ColourCount countColours(const RgbImage& image) {
    ColourCount c;
    for (size_t i = 0; i + 2 < image.rgb.size(); i += 3) {
        int r = image.rgb[i], g = image.rgb[i + 1], b = image.rgb[i + 2];
        int high = std::max(r, std::max(g, b)), low = std::min(r, std::min(g, b));
        // (200, 190, 185) is skipped here: bright, but its channels lie only 15 apart.
        if (high < 40 || high - low < 20) continue;  // dark, or the grey picture layer
        if (b >= r + 40 && b >= g + 40) c.quiet++;
        else if (g >= r + 40 && g >= b + 40) c.middle++;
        else if (r >= g + 40 && r >= b + 40) c.loud++;
        else c.other++;
    }
    return c;
}

VideoFacts probeVideo(const std::string& path) {
    VideoFacts facts;
    AVFormatContext* format = nullptr;
    // FFmpeg frees the context itself when opening fails, so only the later exits close it.
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return facts;
    if (avformat_find_stream_info(format, nullptr) < 0) {
        avformat_close_input(&format);
        return facts;
    }
    facts.opened = true;
    // One slot for each stream of the container, null for those that are neither video nor audio.
    // Several streams of one kind share a slot's target and add to the same counts.
    std::vector<StreamFacts*> byIndex(format->nb_streams, nullptr);
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        AVCodecParameters* p = format->streams[i]->codecpar;
        StreamFacts* s = p->codec_type == AVMEDIA_TYPE_VIDEO   ? &facts.video
                         : p->codec_type == AVMEDIA_TYPE_AUDIO ? &facts.audio
                                                               : nullptr;
        if (!s) continue;
        s->present = true;
        s->codec = avcodec_get_name(p->codec_id);
        s->sampleRate = p->sample_rate;
        byIndex[i] = s;
    }
    AVPacket* packet = av_packet_alloc();
    while (av_read_frame(format, packet) >= 0) {
        StreamFacts* s = byIndex[static_cast<size_t>(packet->stream_index)];
        if (s && packet->pts != AV_NOPTS_VALUE) {
            s->packets++;
            // The latest end is kept, not the last one read, because packets come in decoding
            // order and B-frames put later times first. With a time base of 1/15, pts 14 and
            // duration 1 end at 1.0 s.
            double end = (packet->pts + packet->duration) *
                         av_q2d(format->streams[packet->stream_index]->time_base);
            if (end > s->seconds) s->seconds = end;
        }
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    avformat_close_input(&format);
    return facts;
}

// True only when the whole stream decodes without a fault. On false, `frames` may still hold the
// pictures decoded before it.
bool decodeVideo(const std::string& path, std::vector<DecodedFrame>& frames) {
    frames.clear();
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return false;
    bool clean = false;
    int stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const AVCodec* codec = stream >= 0
                               ? avcodec_find_decoder(format->streams[stream]->codecpar->codec_id)
                               : nullptr;
    AVCodecContext* decoder = codec ? avcodec_alloc_context3(codec) : nullptr;
    if (decoder && avcodec_parameters_to_context(decoder, format->streams[stream]->codecpar) >= 0) {
        // Any fault the decoder finds in the stream fails the decoding.
        decoder->err_recognition = AV_EF_EXPLODE | AV_EF_BITSTREAM | AV_EF_BUFFER;
        if (avcodec_open2(decoder, codec, nullptr) >= 0) {
            AVPacket* packet = av_packet_alloc();
            AVFrame* frame = av_frame_alloc();
            clean = true;
            bool draining = false;
            while (clean) {
                int r = av_read_frame(format, packet);
                // The end of the file is met twice. The first time a null packet makes the decoder
                // give up the pictures it holds back, which the inner loop collects; the second
                // time nothing is left to do.
                if (r < 0 && draining) break;
                if (r < 0) {
                    avcodec_send_packet(decoder, nullptr);
                    draining = true;
                } else {
                    if (packet->stream_index == stream && avcodec_send_packet(decoder, packet) < 0)
                        clean = false;
                    av_packet_unref(packet);
                }
                // Takes out all finished pictures before the next packet goes in, so the decoder
                // has room for it.
                while ((r = avcodec_receive_frame(decoder, frame)) >= 0) {
                    if (frame->decode_error_flags || (frame->flags & AV_FRAME_FLAG_CORRUPT))
                        clean = false;
                    // Rows are copied without the padding at their ends, so equal pictures give
                    // equal strings. The planes are read as 8-bit 4:2:0: 96 by 72 pixels give 6912
                    // bytes of luma and 1728 for each chroma plane.
                    DecodedFrame d{frame->width, frame->height, {}, {}, {}};
                    for (int y = 0; y < frame->height; ++y)
                        d.y.append(reinterpret_cast<const char*>(frame->data[0] +
                                                                 y * frame->linesize[0]),
                                   frame->width);
                    for (int y = 0; y < frame->height / 2; ++y) {
                        d.u.append(reinterpret_cast<const char*>(frame->data[1] +
                                                                 y * frame->linesize[1]),
                                   frame->width / 2);
                        d.v.append(reinterpret_cast<const char*>(frame->data[2] +
                                                                 y * frame->linesize[2]),
                                   frame->width / 2);
                    }
                    frames.push_back(std::move(d));
                }
                // EAGAIN asks for more input and EOF follows the draining; anything else is a
                // decoding error.
                if (r != AVERROR(EAGAIN) && r != AVERROR_EOF) clean = false;
            }
            av_frame_free(&frame);
            av_packet_free(&packet);
        }
    }
    avcodec_free_context(&decoder);
    avformat_close_input(&format);
    return clean;
}

// Decodes the whole video for one picture, and a fault anywhere in it gives false, even after
// `index`. The counts are chroma samples, each standing for 2 by 2 pixels.
bool chromaOfFrame(const std::string& path, int index, int& blue, int& red) {
    std::vector<DecodedFrame> frames;
    if (!decodeVideo(path, frames) || index >= static_cast<int>(frames.size())) return false;
    const DecodedFrame& f = frames[static_cast<size_t>(index)];
    blue = red = 0;
    // 4:2:0 chroma in the limited range: blue lifts Cb to about 240, red Cr.
    for (size_t i = 0; i < f.u.size(); ++i) {
        // Through uint8_t because char may be signed: 240 would read as -16 and never pass the
        // test for more than 200.
        int cb = static_cast<uint8_t>(f.u[i]), cr = static_cast<uint8_t>(f.v[i]);
        // The second condition keeps out magenta, which lifts both values and so counts as
        // neither.
        if (cb > 200 && cr < 140) blue++;
        if (cr > 200 && cb < 140) red++;
    }
    return true;
}

// A file that cannot be opened gives an empty string, just as an empty file does.
std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}
