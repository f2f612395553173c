// The song's sound in a video file: converted from the song's frames to the encoder's rate
// and format, gathered into whole encoder frames and encoded (AAC, or Opus in WebM).
#include "render/video_file_parts.h"

#include <algorithm>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace {

// Sound bit rates for 44.1 kHz and above: both codecs are transparent for music at these.
// A song of a lower rate carries less and gets less (more would only cost the AAC encoder
// time in vain).
constexpr int64_t AAC_BIT_RATE = 192000;
constexpr int64_t OPUS_BIT_RATE = 160000;

int64_t bitRateFor(int64_t full, int songRate) {
    return songRate >= 44100 ? full : full * songRate / 44100;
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

}  // namespace

bool openSoundEncoder(VideoFile& f, OutputKind kind, int songRate, std::string& error) {
    const AVCodec* codec = audioEncoderFor(kind);
    if (!codec) {
        error = kind == OUTPUT_WEBM ? "this FFmpeg has no Opus encoder (libopus)"
                                    : "this FFmpeg has no AAC encoder";
        return false;
    }
    AVCodecContext* c = f.audio = avcodec_alloc_context3(codec);
    if (!c) return videoFailure(error, "cannot set up the sound encoder", AVERROR(ENOMEM));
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
    if (r < 0)
        return videoFailure(error, std::string("cannot start the sound encoder ") + codec->name, r);

    f.audioStream = avformat_new_stream(f.format, nullptr);
    if (!f.audioStream) return videoFailure(error, "cannot add the sound stream", AVERROR(ENOMEM));
    f.audioStream->time_base = c->time_base;
    avcodec_parameters_from_context(f.audioStream->codecpar, c);

    r = swr_alloc_set_opts2(&f.resample, &c->ch_layout, c->sample_fmt, c->sample_rate, &stereo,
                            AV_SAMPLE_FMT_S16, songRate, 0, nullptr);
    if (r < 0 || (r = swr_init(f.resample)) < 0)
        return videoFailure(error, "cannot set up the sound conversion", r);
    f.pending = av_audio_fifo_alloc(c->sample_fmt, 2, c->frame_size > 0 ? c->frame_size : 1024);
    f.sound = av_frame_alloc();
    if (!f.pending || !f.sound)
        return videoFailure(error, "cannot set up the sound encoder", AVERROR(ENOMEM));
    return true;
}

bool encodePendingSound(VideoFile& f, bool all, std::string& error) {
    AVCodecContext* c = f.audio;
    int frameSize = c->frame_size > 0 ? c->frame_size : 1024;
    while (av_audio_fifo_size(f.pending) >= frameSize ||
           (all && av_audio_fifo_size(f.pending) > 0)) {
        int n = std::min(frameSize, av_audio_fifo_size(f.pending));
        av_frame_unref(f.sound);
        f.sound->nb_samples = n;
        f.sound->format = c->sample_fmt;
        f.sound->sample_rate = c->sample_rate;
        av_channel_layout_copy(&f.sound->ch_layout, &c->ch_layout);
        int r = av_frame_get_buffer(f.sound, 0);
        if (r < 0) return videoFailure(error, "cannot encode the sound", r);
        av_audio_fifo_read(f.pending, reinterpret_cast<void**>(f.sound->data), n);
        f.sound->pts = f.samplesSent;
        f.samplesSent += n;
        if (!sendToEncoder(f, c, f.audioStream, f.sound, error)) return false;
    }
    return true;
}

bool resampleSound(VideoFile& f, const uint8_t** in, int count, std::string& error) {
    int room = swr_get_out_samples(f.resample, count);
    if (room <= 0) return true;
    uint8_t** out = nullptr;
    int r = av_samples_alloc_array_and_samples(&out, nullptr, 2, room, f.audio->sample_fmt, 0);
    if (r < 0) return videoFailure(error, "cannot convert the sound", r);
    int got = swr_convert(f.resample, out, room, in, count);
    if (got > 0) av_audio_fifo_write(f.pending, reinterpret_cast<void**>(out), got);
    av_freep(&out[0]);
    av_freep(&out);
    if (got < 0) return videoFailure(error, "cannot convert the sound", got);
    return true;
}
