/*
 * Decodes a cover or picture file into packed 32-bit pixels, fits it to a frame and writes it as
 * PNG. readCover takes a file through demuxer, decoder and pixel conversion; fillFrame and
 * writeCoverPng work on the resulting CoverPicture. All three go through scaleTo, which sizes the
 * output itself, and failures come back as a result code, false or an empty picture.
 */
#include "render/cover_art.h"

#include <png.h>

#include <algorithm>
#include <cmath>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

namespace {

std::string avText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// What the decoding holds, released together.
struct CoverDecode {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    // FFmpeg's free functions accept null pointers, so readCover can return at any step, however
    // much has been set up. The format goes last, as the stream readCover uses belongs to it.
    ~CoverDecode() {
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
    }
};

// `from` (any size and format) scaled to width x height as BGRA, which in memory is the
// words 0xAARRGGBB; the source cut to x, y, w, h first when it is BGRA already.
bool scaleTo(const uint8_t* const planes[], const int strides[], AVPixelFormat format, int w, int h,
             int width, int height, CoverPicture& out) {
    // Converts the pixel format and scales in one pass; with equal sizes, as from readCover, just
    // the format changes. A cut is made by the caller, through the plane's start address and the
    // stride.
    SwsContext* sws = sws_getContext(w, h, format, width, height, AV_PIX_FMT_BGRA, SWS_BICUBIC,
                                     nullptr, nullptr, nullptr);
    if (!sws) return false;
    out.width = width;
    out.height = height;
    out.pixels.assign(static_cast<size_t>(width) * height, 0);
    uint8_t* dst[4] = {reinterpret_cast<uint8_t*>(out.pixels.data()), nullptr, nullptr, nullptr};
    int dstStride[4] = {width * 4, 0, 0, 0};
    const int rows = sws_scale(sws, planes, strides, 0, h, dst, dstStride);
    sws_freeContext(sws);
    // Fewer rows than asked for means the picture is incomplete, which counts as failure.
    return rows == height;
}

}  // namespace

CoverFound readCover(const std::string& file, bool pictureFile, CoverPicture& cover,
                     std::string& error) {
    CoverDecode d;
    const std::string what = pictureFile ? "the picture \"" + file + "\""
                                         : "the cover of \"" + file + "\"";
    int r = avformat_open_input(&d.format, file.c_str(), nullptr, nullptr);
    if (r < 0) {
        error = (pictureFile ? "cannot read " + what
                             : "cannot look for the cover in \"" + file + "\"") +
                ": " + avText(r);
        return COVER_BROKEN;
    }
    // A picture file may show its size and format only once some data has been read; a song's
    // cover is already attached when the file is opened.
    if (pictureFile && (r = avformat_find_stream_info(d.format, nullptr)) < 0) {
        error = "cannot read " + what + ": " + avText(r);
        return COVER_BROKEN;
    }
    const AVStream* stream = nullptr;
    for (unsigned i = 0; i < d.format->nb_streams && !stream; ++i) {
        const AVStream* s = d.format->streams[i];
        if (s->codecpar->codec_type != AVMEDIA_TYPE_VIDEO) continue;
        // In a song the video stream must be marked as an attached picture, so that a real video
        // track is not taken for a cover. In a picture file the first video stream will do.
        if (pictureFile || (s->disposition & AV_DISPOSITION_ATTACHED_PIC)) stream = s;
    }
    if (!stream) {
        if (!pictureFile) return COVER_NONE;
        error = "cannot read " + what + ": it holds no picture";
        return COVER_BROKEN;
    }
    const AVCodec* decoder = avcodec_find_decoder(stream->codecpar->codec_id);
    // A missing decoder leaves the context null, which the check below reports.
    d.codec = decoder ? avcodec_alloc_context3(decoder) : nullptr;
    d.packet = av_packet_alloc();
    d.frame = av_frame_alloc();
    if (!d.codec || !d.packet || !d.frame) {
        error = "cannot read " + what + ": no decoder for its kind of picture";
        return COVER_BROKEN;
    }
    avcodec_parameters_to_context(d.codec, stream->codecpar);
    if ((r = avcodec_open2(d.codec, decoder, nullptr)) < 0) {
        error = "cannot read " + what + ": " + avText(r);
        return COVER_BROKEN;
    }
    // A song's cover is its stream's one packet; a picture file's is its first.
    if (!pictureFile) r = av_packet_ref(d.packet, &stream->attached_pic);
    else
        while ((r = av_read_frame(d.format, d.packet)) >= 0 &&
               d.packet->stream_index != stream->index)
            av_packet_unref(d.packet);
    // Each step runs only if the one before succeeded, so `r` keeps the first error for the
    // message. The null packet tells the decoder that no more input follows, which makes one that
    // delays its output hand over the frame now.
    if (r >= 0) r = avcodec_send_packet(d.codec, d.packet);
    if (r >= 0) r = avcodec_send_packet(d.codec, nullptr);
    if (r >= 0) r = avcodec_receive_frame(d.codec, d.frame);
    if (r < 0 || d.frame->width <= 0 || d.frame->height <= 0) {
        error = "cannot read " + what + ": " + (r < 0 ? avText(r) : "it is empty");
        return COVER_BROKEN;
    }
    if (!scaleTo(d.frame->data, d.frame->linesize, static_cast<AVPixelFormat>(d.frame->format),
                 d.frame->width, d.frame->height, d.frame->width, d.frame->height, cover)) {
        error = "cannot read " + what + ": its pixels cannot be converted";
        return COVER_BROKEN;
    }
    return COVER_READ;
}

CoverPicture fillFrame(const CoverPicture& cover, int width, int height, float dim) {
    CoverPicture out;
    // An empty cover or frame size gives an empty picture, and the divisions below are never by
    // zero.
    if (cover.width <= 0 || cover.height <= 0 || width <= 0 || height <= 0) return out;
    // The larger of the two scales fills the frame; the rest of the other side is cut away
    // evenly on both sides.
    const double scale = std::max(double(width) / cover.width, double(height) / cover.height);
    // The part of the cover to keep, in the cover's own pixels. A 1000 x 1000 cover for a 1600 x
    // 800 frame has the scale 1.6, so 1000 x 500 is kept from x 0, y 250. The clamp stops rounding
    // from giving an empty cut or one larger than the cover.
    const int w = std::clamp(static_cast<int>(std::lround(width / scale)), 1, cover.width);
    const int h = std::clamp(static_cast<int>(std::lround(height / scale)), 1, cover.height);
    const int x = (cover.width - w) / 2, y = (cover.height - h) / 2;
    const uint8_t* planes[4] = {reinterpret_cast<const uint8_t*>(
                                    cover.pixels.data() + static_cast<size_t>(y) * cover.width + x),
                                nullptr, nullptr, nullptr};
    // The stride stays that of the whole cover, so each step down skips the parts cut off at the
    // sides.
    const int strides[4] = {cover.width * 4, 0, 0, 0};
    if (!scaleTo(planes, strides, AV_PIX_FMT_BGRA, w, h, width, height, out)) return CoverPicture{};
    const uint32_t g = static_cast<uint32_t>(std::lround(std::clamp(dim, 0.0f, 1.0f) * 256.0f));
    // `dim` becomes a factor from 0 to 256, and the shift by 8 divides by 256 again: at 0.5 a
    // channel of 200 becomes 200 * 128 >> 8 = 100, and at 1 it is unchanged. Red and blue share
    // one multiplication, as blue's product stays below 65536 and cannot carry into red; the masks
    // drop the fractions. Alpha is set to opaque.
    for (uint32_t& p : out.pixels)
        p = 0xFF000000u | (((p & 0x00FF00FFu) * g >> 8) & 0x00FF00FFu) |
            (((p & 0x0000FF00u) * g >> 8) & 0x0000FF00u);
    return out;
}

bool writeCoverPng(const CoverPicture& cover, int largest, const std::string& path,
                   std::string& error) {
    // Capped at 1, so a small cover is not enlarged. With `largest` 1000, 3000 x 2000 becomes 1000
    // x 667; the lower limit of 1 below keeps a very narrow cover from rounding to nothing.
    const double scale = std::min(1.0, double(largest) / std::max(cover.width, cover.height));
    CoverPicture small;
    const uint8_t* planes[4] = {reinterpret_cast<const uint8_t*>(cover.pixels.data()), nullptr,
                                nullptr, nullptr};
    const int strides[4] = {cover.width * 4, 0, 0, 0};
    if (!scaleTo(planes, strides, AV_PIX_FMT_BGRA, cover.width, cover.height,
                 std::max(1, static_cast<int>(std::lround(cover.width * scale))),
                 std::max(1, static_cast<int>(std::lround(cover.height * scale))), small)) {
        error = "cannot scale the cover";
        return false;
    }
    png_image png = {};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(small.width);
    png.height = static_cast<png_uint_32>(small.height);
    // BGRA in memory matches the 0xAARRGGBB words on a little-endian machine, so the pixels go to
    // libpng without another copy.
    png.format = PNG_FORMAT_BGRA;
    if (!png_image_write_to_file(&png, path.c_str(), 0, small.pixels.data(), small.width * 4,
                                 nullptr)) {
        error = "cannot write \"" + path + "\": " + png.message;
        png_image_free(&png);
        return false;
    }
    return true;
}
