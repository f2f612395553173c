// The pictures' encoder: H.264 (x264 where there is one) or VP9, with its settings and the
// repeats of our own it allows.
#include "render/video_file_parts.h"

#include "render/encoder_quality.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

namespace {

const AVCodec* videoEncoderFor(OutputKind kind) {
    if (kind == OUTPUT_WEBM) return avcodec_find_encoder_by_name("libvpx-vp9");
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    return codec ? codec : avcodec_find_encoder(AV_CODEC_ID_H264);
}

}  // namespace

bool openPictureEncoder(VideoFile& f, OutputKind kind, int width, int height, int fps,
                        int fpsDivisor, int newPictures, const EncoderQuality& quality,
                        std::string& error) {
    const AVCodec* codec = videoEncoderFor(kind);
    if (!codec) {
        error = kind == OUTPUT_WEBM ? "this FFmpeg has no VP9 encoder (libvpx-vp9)"
                                    : "this FFmpeg has no H.264 encoder";
        return false;
    }
    AVCodecContext* c = f.video = avcodec_alloc_context3(codec);
    if (!c) return videoFailure(error, "cannot set up the video encoder", AVERROR(ENOMEM));
    c->width = width;
    c->height = height;
    c->time_base = AVRational{fpsDivisor, fps};
    c->framerate = AVRational{fps, fpsDivisor};
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    const bool x264 = std::string(codec->name) == "libx264";
    // A key picture every ten seconds; the encoders count only the new pictures (see below).
    c->gop_size = newPictures * 10;
    // The colours are converted with BT.709 into the usual limited range (yuv_picture.h), and
    // said so.
    c->colorspace = AVCOL_SPC_BT709;
    c->color_primaries = AVCOL_PRI_BT709;
    c->color_trc = AVCOL_TRC_BT709;
    c->color_range = AVCOL_RANGE_MPEG;
    c->thread_count = 0;
    // Other H.264 encoders keep their own defaults.
    if (x264 || std::string(codec->name) == "libvpx-vp9") applyEncoderQuality(c, x264, quality);
    if (f.format->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int r = avcodec_open2(c, codec, nullptr);
    if (r < 0)
        return videoFailure(error, std::string("cannot start the video encoder ") + codec->name, r);
    // Repeats of our own cost nothing like an encoding, which both encoders do in full even
    // for an unchanged picture: x264's quickest pictures are ones a skipped picture can
    // repeat, and VP9 shows a picture kept for reference again with a header alone.
    if (x264 && startH264Repeats(f.h264, c->extradata, c->extradata_size))
        f.repeats = VideoFile::REPEAT_H264;
    if (std::string(codec->name) == "libvpx-vp9") f.repeats = VideoFile::REPEAT_VP9;

    f.videoStream = avformat_new_stream(f.format, nullptr);
    if (!f.videoStream) return videoFailure(error, "cannot add the video stream", AVERROR(ENOMEM));
    f.videoStream->time_base = c->time_base;
    f.videoStream->avg_frame_rate = c->framerate;
    avcodec_parameters_from_context(f.videoStream->codecpar, c);

    f.picture = av_frame_alloc();
    if (!f.picture) return videoFailure(error, "cannot set up the video encoder", AVERROR(ENOMEM));
    f.picture->format = c->pix_fmt;
    f.picture->width = width;
    f.picture->height = height;
    f.picture->colorspace = c->colorspace;
    f.picture->color_primaries = c->color_primaries;
    f.picture->color_trc = c->color_trc;
    f.picture->color_range = c->color_range;
    if ((r = av_frame_get_buffer(f.picture, 0)) < 0)
        return videoFailure(error, "cannot set up the video encoder", r);
    return true;
}
