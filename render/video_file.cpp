/*
 * Turns frames of pixels and blocks of sound into one finished video file through FFmpeg's
 * encoders and muxer. Everything lives in the VideoFile passed to each call: container, encoders,
 * reused picture and packet, picture count. Opening comes first, then pictures, repeats and sound
 * as they arrive, then finishing, which drains what the encoders still hold. The output is written
 * under a temporary name until finishing completes it, and closing releases whatever is left.
 */
#include "render/video_file.h"

#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libswresample/swresample.h>
}

#include "render/video_file_parts.h"
#include "render/yuv_picture.h"

namespace {

std::string avError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

}  // namespace

// The result is false in every case, so a caller can fill `error` and fail in a single return
// statement.
bool videoFailure(std::string& error, const std::string& what, int code) {
    error = what + ": " + avError(code);
    return false;
}

// A failure part way leaves what was already set up in `f`, for closeVideoFile to release.
bool openVideoFile(VideoFile& f, const std::string& path, OutputKind kind, int width, int height,
                   int fps, int fpsDivisor, int newPictures, int songRate,
                   const EncoderQuality& quality, std::string& error) {
    av_log_set_level(AV_LOG_ERROR);
    f.path = path;
    int fd = createPendingFile(f.file, path, error);
    if (fd < 0) return false;
    close(fd);  // FFmpeg opens it by name (and again, for MP4's index at the front)
    const char* container = kind == OUTPUT_WEBM ? "webm" : kind == OUTPUT_MKV ? "matroska" : "mp4";
    int r = avformat_alloc_output_context2(&f.format, nullptr, container, f.file.temporary.c_str());
    if (r < 0) return videoFailure(error, "cannot set up the container", r);
    // No random segment identity (Matroska) or version tags: the same render, the same file.
    f.format->flags |= AVFMT_FLAG_BITEXACT;
    f.packet = av_packet_alloc();
    if (!f.packet) return videoFailure(error, "cannot set up the container", AVERROR(ENOMEM));
    // The container must exist by now, as the encoder setup reads its flags and adds streams to
    // it; the header below needs those streams in place.
    if (!openPictureEncoder(f, kind, width, height, fps, fpsDivisor, newPictures, quality, error) ||
        !openSoundEncoder(f, kind, songRate, error))
        return false;
    r = avio_open(&f.format->pb, f.file.temporary.c_str(), AVIO_FLAG_WRITE);
    if (r < 0) return videoFailure(error, "cannot write \"" + path + "\"", r);
    AVDictionary* options = nullptr;
    // The index at the front, so that a player can start before the whole file has arrived.
    if (kind == OUTPUT_MP4) av_dict_set(&options, "movflags", "+faststart", 0);
    r = avformat_write_header(f.format, &options);
    // avformat_write_header leaves the options it did not use in the dictionary, so it is freed
    // whether or not the header succeeded.
    av_dict_free(&options);
    if (r < 0) {
        avio_closep(&f.format->pb);
        discardPendingFile(f.file);
        return videoFailure(error, "cannot write \"" + path + "\"", r);
    }
    return true;
}

std::string videoEncoders(const VideoFile& f) {
    return std::string(f.video->codec->name) + " and " + f.audio->codec->name;
}

bool writeVideoPicture(VideoFile& f, const uint8_t* pixels, int stride, std::string& error) {
    // The encoder may still hold the previous picture's buffers.
    int r = av_frame_make_writable(f.picture);
    if (r < 0) return videoFailure(error, "cannot encode", r);
    AVFrame* p = f.picture;
    convertToYuv420(pixels, stride, p->width, p->height,
                    YuvPlanes{p->data[0], p->data[1], p->data[2], p->linesize[0], p->linesize[1],
                              p->linesize[2]});
    // Counts in units of fpsDivisor / fps seconds: at 30 / 1, the picture numbered 45 shows at 1.5
    // s. Repeats draw on the same counter, which keeps the times in step.
    f.picture->pts = f.picturesSent++;
    return sendToEncoder(f, f.video, f.videoStream, f.picture, error);
}

bool repeatVideoPicture(VideoFile& f, std::string& error) {
    if (f.repeats != VideoFile::REPEAT_BY_ENCODER) {
        f.repeatsDue.push_back(f.picturesSent++);
        return writeRepeatsDue(f, error);
    }
    // The frame still holds the last converted picture, so only its time changes; a picture must
    // have been written before.
    f.picture->pts = f.picturesSent++;
    return sendToEncoder(f, f.video, f.videoStream, f.picture, error);
}

bool writeVideoSound(VideoFile& f, const StereoFrame* frames, int count, std::string& error) {
    const uint8_t* in[1] = {reinterpret_cast<const uint8_t*>(frames)};
    return resampleSound(f, in, count, error) && encodePendingSound(f, false, error);
}

// The order matters: the resampler's remainder goes to the sound encoder before a null frame ends
// each stream, and the trailer follows the last packets. Closing can still report a failed write,
// so it comes before the file is completed.
bool finishVideoFile(VideoFile& f, std::string& error) {
    if (!resampleSound(f, nullptr, 0, error) || !encodePendingSound(f, true, error)) return false;
    if (!sendToEncoder(f, f.audio, f.audioStream, nullptr, error) ||
        !sendToEncoder(f, f.video, f.videoStream, nullptr, error))
        return false;
    int r = av_write_trailer(f.format);
    if (r < 0) return videoFailure(error, "cannot write \"" + f.path + "\"", r);
    r = avio_closep(&f.format->pb);
    if (r < 0) return videoFailure(error, "cannot write \"" + f.path + "\"", r);
    return completePendingFile(f.file, true, error);
}

void closeVideoFile(VideoFile& f) {
    // avformat_free_context does not close the output, so that happens first, while `f.format` is
    // still there.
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
    discardPendingFile(f.file);
}
