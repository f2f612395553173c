// The packets that go into the container: the encoders' as they come (H.264's renumbered
// for the repeats before them) and our own repeats in their place among them.
#include "render/video_file_parts.h"

#include <algorithm>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace {

// Every packet on its way into the container passes through here. sendToEncoder feeds one encoder
// and drains it at once. Sound, and pictures whose repeats the encoder makes itself, go straight
// to the muxer. Otherwise each encoded picture sets `picturesWritten` to the number after its own,
// and the repeats queued in `repeatsDue` from that number on are written before the next encoded
// packet. Timestamps arrive in the encoder's time base, where a picture's is its number, and are
// rescaled just before writing.
bool writePacket(VideoFile& f, AVCodecContext* c, AVStream* stream, AVPacket* packet,
                 std::string& error) {
    av_packet_rescale_ts(packet, c->time_base, stream->time_base);
    packet->stream_index = stream->index;
    int r = av_interleaved_write_frame(f.format, packet);
    if (r < 0) return videoFailure(error, "cannot write \"" + f.path + "\"", r);
    return true;
}

// Wraps bytes made here in a packet of their own. The muxer takes over the packet's data, so the
// free at the end releases only the emptied shell.
bool writeBytes(VideoFile& f, const std::vector<uint8_t>& bytes, int64_t pts, bool key,
                std::string& error) {
    AVPacket* packet = av_packet_alloc();
    int r = packet ? av_new_packet(packet, static_cast<int>(bytes.size())) : AVERROR(ENOMEM);
    if (r < 0) {
        av_packet_free(&packet);
        return videoFailure(error, "cannot encode", r);
    }
    std::copy(bytes.begin(), bytes.end(), packet->data);
    packet->pts = packet->dts = pts;
    packet->duration = 1;
    if (key) packet->flags |= AV_PKT_FLAG_KEY;
    bool ok = writePacket(f, f.video, f.videoStream, packet, error);
    av_packet_free(&packet);
    return ok;
}

}  // namespace

// The repeats whose turn has come: those right after the pictures in the file.
bool writeRepeatsDue(VideoFile& f, std::string& error) {
    // With 3, 4 and 7 due and three pictures written, 3 and 4 go out and the loop stops at 5:
    // pictures 5 and 6 must first come from the encoder.
    while (!f.repeatsDue.empty() && f.repeatsDue.front() == f.picturesWritten) {
        std::vector<uint8_t> bytes = f.repeats == VideoFile::REPEAT_H264 ? h264RepeatPacket(f.h264)
                                                                         : vp9RepeatPacket(f.vp9);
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

namespace {

// An encoder's picture (H.264 renumbered for the repeats before it), and the repeats after.
bool writeEncodedPicture(VideoFile& f, AVPacket* packet, std::string& error) {
    bool changed = false;
    // The header has to be read while the packet still holds its data, before the muxer takes it.
    if (f.repeats == VideoFile::REPEAT_VP9 && !followVp9Packet(f.vp9, packet->data, packet->size)) {
        error = "cannot encode: the VP9 encoder made a frame this cannot read";
        return false;
    }
    if (f.repeats == VideoFile::REPEAT_H264 &&
        !renumberH264Packet(f.h264, packet->data, packet->size, f.renumbered, changed, error))
        return false;
    // Kept now because writePacket rescales the timestamp and the muxer then blanks the packet.
    const int64_t number = packet->pts;
    bool ok = changed ? writeBytes(f, f.renumbered, number, packet->flags & AV_PKT_FLAG_KEY, error)
                      : writePacket(f, f.video, f.videoStream, packet, error);
    // Needed after writeBytes, which leaves the encoder's own packet untouched; after writePacket
    // it is already empty.
    av_packet_unref(packet);
    if (!ok) return false;
    f.picturesWritten = number + 1;
    return writeRepeatsDue(f, error);
}

// Hands everything the encoder has ready to the muxer.
bool drain(VideoFile& f, AVCodecContext* c, AVStream* stream, std::string& error) {
    while (true) {
        int r = avcodec_receive_packet(c, f.packet);
        // Either the encoder wants another frame or, after the null one, it has given its last
        // packet. Both are a normal end.
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
        if (r < 0) return videoFailure(error, "cannot encode", r);
        bool ok = c == f.video && f.repeats != VideoFile::REPEAT_BY_ENCODER
                      ? writeEncodedPicture(f, f.packet, error)
                      : writePacket(f, c, stream, f.packet, error);
        if (!ok) return false;
    }
}

}  // namespace

bool sendToEncoder(VideoFile& f, AVCodecContext* c, AVStream* stream, AVFrame* frame,
                   std::string& error) {
    // The encoder was emptied after the previous frame, so it has room for this one.
    int r = avcodec_send_frame(c, frame);
    if (r < 0) return videoFailure(error, "cannot encode", r);
    return drain(f, c, stream, error);
}
