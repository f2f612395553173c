#include "render/video_file.h"

#include <algorithm>
#include <cstdio>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include "render/yuv_picture.h"

namespace {

// Sound bit rates for 44.1 kHz and above: both codecs are transparent for music at these.
// A song of a lower rate carries less and gets less (more would only cost the AAC encoder
// time in vain).
constexpr int64_t AAC_BIT_RATE = 192000;
constexpr int64_t OPUS_BIT_RATE = 160000;

int64_t bitRateFor(int64_t full, int songRate) { return songRate >= 44100 ? full : full * songRate / 44100; }

std::string avError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

bool fail(std::string& error, const std::string& what, int code) {
    error = what + ": " + avError(code);
    return false;
}

const AVCodec* videoEncoderFor(OutputKind kind) {
    if (kind == OUTPUT_WEBM) return avcodec_find_encoder_by_name("libvpx-vp9");
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    return codec ? codec : avcodec_find_encoder(AV_CODEC_ID_H264);
}

const AVCodec* audioEncoderFor(OutputKind kind) {
    if (kind == OUTPUT_WEBM) return avcodec_find_encoder_by_name("libopus");
    return avcodec_find_encoder_by_name("aac");
}

// The song's own rate when the encoder takes it, else 48 kHz (or what the encoder offers).
int sampleRateFor(const AVCodec* codec, int songRate) {
    if (!codec->supported_samplerates) return songRate;
    int fallback = codec->supported_samplerates[0];
    for (const int* r = codec->supported_samplerates; *r; ++r) {
        if (*r == songRate) return songRate;
        if (*r == 48000) fallback = 48000;
    }
    return fallback;
}

bool openVideoEncoder(VideoFile& f, OutputKind kind, int width, int height, int fps, int newPictures,
                      std::string& error) {
    const AVCodec* codec = videoEncoderFor(kind);
    if (!codec) {
        error = kind == OUTPUT_WEBM ? "this FFmpeg has no VP9 encoder (libvpx-vp9)" : "this FFmpeg has no H.264 encoder";
        return false;
    }
    AVCodecContext* c = f.video = avcodec_alloc_context3(codec);
    if (!c) return fail(error, "cannot set up the video encoder", AVERROR(ENOMEM));
    c->width = width;
    c->height = height;
    c->time_base = AVRational{1, fps};
    c->framerate = AVRational{fps, 1};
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
    if (x264) {
        // x264's quickest preset: on these pictures (flat colours, smooth shading, sharp
        // edges) it keeps the quality of the slower ones and costs a third of "veryfast";
        // the file is larger, a price the speed is worth. One quantiser for every picture
        // rather than a rate factor spares the half-size copies each picture's cost is
        // estimated on (a fifth of the encoding); 18 looks as 20 did as a rate factor.
        av_opt_set(c->priv_data, "preset", "ultrafast", 0);
        av_opt_set(c->priv_data, "qp", "18", 0);
        // The macroblock tree makes the file differ a little from run to run (its sums
        // depend on where the buffers happen to lie); without it the same song and options
        // give the same file.
        av_opt_set(c->priv_data, "mbtree", "0", 0);
    } else if (std::string(codec->name) == "libvpx-vp9") {
        c->bit_rate = 0;
        av_opt_set(c->priv_data, "crf", "32", 0);
        av_opt_set(c->priv_data, "deadline", "realtime", 0);
        av_opt_set(c->priv_data, "cpu-used", "8", 0);
        av_opt_set(c->priv_data, "row-mt", "1", 0);
    }
    if (f.format->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int r = avcodec_open2(c, codec, nullptr);
    if (r < 0) return fail(error, std::string("cannot start the video encoder ") + codec->name, r);
    // Repeats of our own cost nothing like an encoding, which both encoders do in full even
    // for an unchanged picture: x264's quickest pictures are ones a skipped picture can
    // repeat, and VP9 shows a picture kept for reference again with a header alone.
    if (x264 && startH264Repeats(f.h264, c->extradata, c->extradata_size)) f.repeats = VideoFile::REPEAT_H264;
    if (std::string(codec->name) == "libvpx-vp9") f.repeats = VideoFile::REPEAT_VP9;

    f.videoStream = avformat_new_stream(f.format, nullptr);
    if (!f.videoStream) return fail(error, "cannot add the video stream", AVERROR(ENOMEM));
    f.videoStream->time_base = c->time_base;
    f.videoStream->avg_frame_rate = c->framerate;
    avcodec_parameters_from_context(f.videoStream->codecpar, c);

    f.picture = av_frame_alloc();
    if (!f.picture) return fail(error, "cannot set up the video encoder", AVERROR(ENOMEM));
    f.picture->format = c->pix_fmt;
    f.picture->width = width;
    f.picture->height = height;
    f.picture->colorspace = c->colorspace;
    f.picture->color_primaries = c->color_primaries;
    f.picture->color_trc = c->color_trc;
    f.picture->color_range = c->color_range;
    if ((r = av_frame_get_buffer(f.picture, 0)) < 0) return fail(error, "cannot set up the video encoder", r);
    return true;
}

bool openAudioEncoder(VideoFile& f, OutputKind kind, int songRate, std::string& error) {
    const AVCodec* codec = audioEncoderFor(kind);
    if (!codec) {
        error = kind == OUTPUT_WEBM ? "this FFmpeg has no Opus encoder (libopus)" : "this FFmpeg has no AAC encoder";
        return false;
    }
    AVCodecContext* c = f.audio = avcodec_alloc_context3(codec);
    if (!c) return fail(error, "cannot set up the sound encoder", AVERROR(ENOMEM));
    c->sample_rate = sampleRateFor(codec, songRate);
    c->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_FLTP;
    c->bit_rate = bitRateFor(kind == OUTPUT_WEBM ? OPUS_BIT_RATE : AAC_BIT_RATE, songRate);
    c->time_base = AVRational{1, c->sample_rate};
    // The AAC encoder's default search costs three times its quick one, which at this rate
    // loses little (the demo tune's distortion stays 48 dB below it, not 52).
    if (kind != OUTPUT_WEBM) av_opt_set(c->priv_data, "aac_coder", "fast", 0);
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    av_channel_layout_copy(&c->ch_layout, &stereo);
    if (f.format->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int r = avcodec_open2(c, codec, nullptr);
    if (r < 0) return fail(error, std::string("cannot start the sound encoder ") + codec->name, r);

    f.audioStream = avformat_new_stream(f.format, nullptr);
    if (!f.audioStream) return fail(error, "cannot add the sound stream", AVERROR(ENOMEM));
    f.audioStream->time_base = c->time_base;
    avcodec_parameters_from_context(f.audioStream->codecpar, c);

    r = swr_alloc_set_opts2(&f.resample, &c->ch_layout, c->sample_fmt, c->sample_rate, &stereo, AV_SAMPLE_FMT_S16,
                            songRate, 0, nullptr);
    if (r < 0 || (r = swr_init(f.resample)) < 0) return fail(error, "cannot set up the sound conversion", r);
    f.pending = av_audio_fifo_alloc(c->sample_fmt, 2, c->frame_size > 0 ? c->frame_size : 1024);
    f.sound = av_frame_alloc();
    if (!f.pending || !f.sound) return fail(error, "cannot set up the sound encoder", AVERROR(ENOMEM));
    return true;
}

bool writePacket(VideoFile& f, AVCodecContext* c, AVStream* stream, AVPacket* packet, std::string& error) {
    av_packet_rescale_ts(packet, c->time_base, stream->time_base);
    packet->stream_index = stream->index;
    int r = av_interleaved_write_frame(f.format, packet);
    if (r < 0) return fail(error, "cannot write \"" + f.path + "\"", r);
    return true;
}

bool writeBytes(VideoFile& f, const std::vector<uint8_t>& bytes, int64_t pts, bool key, std::string& error) {
    AVPacket* packet = av_packet_alloc();
    int r = packet ? av_new_packet(packet, static_cast<int>(bytes.size())) : AVERROR(ENOMEM);
    if (r < 0) {
        av_packet_free(&packet);
        return fail(error, "cannot encode", r);
    }
    std::copy(bytes.begin(), bytes.end(), packet->data);
    packet->pts = packet->dts = pts;
    packet->duration = 1;
    if (key) packet->flags |= AV_PKT_FLAG_KEY;
    bool ok = writePacket(f, f.video, f.videoStream, packet, error);
    av_packet_free(&packet);
    return ok;
}

// The repeats whose turn has come: those right after the pictures in the file.
bool writeRepeatsDue(VideoFile& f, std::string& error) {
    while (!f.repeatsDue.empty() && f.repeatsDue.front() == f.picturesWritten) {
        std::vector<uint8_t> bytes = f.repeats == VideoFile::REPEAT_H264 ? h264RepeatPacket(f.h264) : vp9RepeatPacket(f.vp9);
        if (bytes.empty()) {
            error = "cannot encode: the VP9 encoder kept no picture to show again";
            return false;
        }
        if (!writeBytes(f, bytes, f.picturesWritten, false, error)) return false;
        f.repeatsDue.pop_front();
        f.picturesWritten++;
    }
    return true;
}

// An encoder's picture (H.264 renumbered for the repeats before it), and the repeats after.
bool writeEncodedPicture(VideoFile& f, AVPacket* packet, std::string& error) {
    bool changed = false;
    if (f.repeats == VideoFile::REPEAT_VP9 && !followVp9Packet(f.vp9, packet->data, packet->size)) {
        error = "cannot encode: the VP9 encoder made a frame this cannot read";
        return false;
    }
    if (f.repeats == VideoFile::REPEAT_H264 &&
        !renumberH264Packet(f.h264, packet->data, packet->size, f.renumbered, changed, error))
        return false;
    const int64_t number = packet->pts;
    bool ok = changed ? writeBytes(f, f.renumbered, number, packet->flags & AV_PKT_FLAG_KEY, error)
                      : writePacket(f, f.video, f.videoStream, packet, error);
    av_packet_unref(packet);
    if (!ok) return false;
    f.picturesWritten = number + 1;
    return writeRepeatsDue(f, error);
}

// Hands everything the encoder has ready to the muxer.
bool drain(VideoFile& f, AVCodecContext* c, AVStream* stream, std::string& error) {
    while (true) {
        int r = avcodec_receive_packet(c, f.packet);
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
        if (r < 0) return fail(error, "cannot encode", r);
        bool ok = c == f.video && f.repeats != VideoFile::REPEAT_BY_ENCODER ? writeEncodedPicture(f, f.packet, error)
                                                                           : writePacket(f, c, stream, f.packet, error);
        if (!ok) return false;
    }
}

bool send(VideoFile& f, AVCodecContext* c, AVStream* stream, AVFrame* frame, std::string& error) {
    int r = avcodec_send_frame(c, frame);
    if (r < 0) return fail(error, "cannot encode", r);
    return drain(f, c, stream, error);
}

// Encodes whole encoder frames of the pending sound; with `all`, the short rest as well.
bool encodePendingSound(VideoFile& f, bool all, std::string& error) {
    AVCodecContext* c = f.audio;
    int frameSize = c->frame_size > 0 ? c->frame_size : 1024;
    while (av_audio_fifo_size(f.pending) >= frameSize || (all && av_audio_fifo_size(f.pending) > 0)) {
        int n = std::min(frameSize, av_audio_fifo_size(f.pending));
        av_frame_unref(f.sound);
        f.sound->nb_samples = n;
        f.sound->format = c->sample_fmt;
        f.sound->sample_rate = c->sample_rate;
        av_channel_layout_copy(&f.sound->ch_layout, &c->ch_layout);
        int r = av_frame_get_buffer(f.sound, 0);
        if (r < 0) return fail(error, "cannot encode the sound", r);
        av_audio_fifo_read(f.pending, reinterpret_cast<void**>(f.sound->data), n);
        f.sound->pts = f.samplesSent;
        f.samplesSent += n;
        if (!send(f, c, f.audioStream, f.sound, error)) return false;
    }
    return true;
}

bool resampleIntoPending(VideoFile& f, const uint8_t** in, int count, std::string& error) {
    int room = swr_get_out_samples(f.resample, count);
    if (room <= 0) return true;
    uint8_t** out = nullptr;
    int r = av_samples_alloc_array_and_samples(&out, nullptr, 2, room, f.audio->sample_fmt, 0);
    if (r < 0) return fail(error, "cannot convert the sound", r);
    int got = swr_convert(f.resample, out, room, in, count);
    if (got > 0) av_audio_fifo_write(f.pending, reinterpret_cast<void**>(out), got);
    av_freep(&out[0]);
    av_freep(&out);
    if (got < 0) return fail(error, "cannot convert the sound", got);
    return true;
}

}  // namespace

bool openVideoFile(VideoFile& f, const std::string& path, OutputKind kind, int width, int height, int fps,
                   int newPictures, int songRate, std::string& error) {
    av_log_set_level(AV_LOG_ERROR);
    f.path = path;
    const char* container = kind == OUTPUT_WEBM ? "webm" : kind == OUTPUT_MKV ? "matroska" : "mp4";
    int r = avformat_alloc_output_context2(&f.format, nullptr, container, path.c_str());
    if (r < 0) return fail(error, "cannot set up the container", r);
    // No random segment identity (Matroska) or version tags: the same render, the same file.
    f.format->flags |= AVFMT_FLAG_BITEXACT;
    f.packet = av_packet_alloc();
    if (!f.packet) return fail(error, "cannot set up the container", AVERROR(ENOMEM));
    if (!openVideoEncoder(f, kind, width, height, fps, newPictures, error) || !openAudioEncoder(f, kind, songRate, error))
        return false;
    r = avio_open(&f.format->pb, path.c_str(), AVIO_FLAG_WRITE);
    if (r < 0) return fail(error, "cannot write \"" + path + "\"", r);
    AVDictionary* options = nullptr;
    // The index at the front, so that a player can start before the whole file has arrived.
    if (kind == OUTPUT_MP4) av_dict_set(&options, "movflags", "+faststart", 0);
    r = avformat_write_header(f.format, &options);
    av_dict_free(&options);
    if (r < 0) {
        avio_closep(&f.format->pb);
        std::remove(path.c_str());
        return fail(error, "cannot write \"" + path + "\"", r);
    }
    return true;
}

std::string videoEncoders(const VideoFile& f) {
    return std::string(f.video->codec->name) + " and " + f.audio->codec->name;
}

bool writeVideoPicture(VideoFile& f, const uint8_t* pixels, int stride, std::string& error) {
    // The encoder may still hold the previous picture's buffers.
    int r = av_frame_make_writable(f.picture);
    if (r < 0) return fail(error, "cannot encode", r);
    AVFrame* p = f.picture;
    convertToYuv420(pixels, stride, p->width, p->height,
                    YuvPlanes{p->data[0], p->data[1], p->data[2], p->linesize[0], p->linesize[1], p->linesize[2]});
    f.picture->pts = f.picturesSent++;
    return send(f, f.video, f.videoStream, f.picture, error);
}

bool repeatVideoPicture(VideoFile& f, std::string& error) {
    if (f.repeats != VideoFile::REPEAT_BY_ENCODER) {
        f.repeatsDue.push_back(f.picturesSent++);
        return writeRepeatsDue(f, error);
    }
    f.picture->pts = f.picturesSent++;
    return send(f, f.video, f.videoStream, f.picture, error);
}

bool writeVideoSound(VideoFile& f, const StereoFrame* frames, int count, std::string& error) {
    const uint8_t* in[1] = {reinterpret_cast<const uint8_t*>(frames)};
    return resampleIntoPending(f, in, count, error) && encodePendingSound(f, false, error);
}

bool finishVideoFile(VideoFile& f, std::string& error) {
    if (!resampleIntoPending(f, nullptr, 0, error) || !encodePendingSound(f, true, error)) return false;
    if (!send(f, f.audio, f.audioStream, nullptr, error) || !send(f, f.video, f.videoStream, nullptr, error))
        return false;
    int r = av_write_trailer(f.format);
    if (r < 0) return fail(error, "cannot write \"" + f.path + "\"", r);
    r = avio_closep(&f.format->pb);
    if (r < 0) return fail(error, "cannot write \"" + f.path + "\"", r);
    return true;
}

void closeVideoFile(VideoFile& f) {
    if (f.format && f.format->pb) avio_closep(&f.format->pb);
    avcodec_free_context(&f.video);
    avcodec_free_context(&f.audio);
    av_frame_free(&f.picture);
    av_frame_free(&f.sound);
    av_packet_free(&f.packet);
    if (f.pending) av_audio_fifo_free(f.pending);
    f.pending = nullptr;
    swr_free(&f.resample);
    avformat_free_context(f.format);
    f.format = nullptr;
}
