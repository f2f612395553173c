#include "render/encoder_quality.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
}

namespace {

// x264's presets from the quickest, with the VP9 settings nearest each in speed and kind:
// the real-time deadline for the quick ones, "good" with less and less speed-up for the rest.
struct Preset {
    const char* name;
    const char* vp9Deadline;
    int vp9CpuUsed;
};
const Preset presets[] = {
    {"ultrafast", "realtime", 8}, {"superfast", "realtime", 7}, {"veryfast", "realtime", 6},
    {"faster", "realtime", 5},    {"fast", "good", 4},          {"medium", "good", 3},
    {"slow", "good", 2},          {"slower", "good", 1},        {"veryslow", "good", 0},
    {"placebo", "best", 0},
};

// Chosen for upload (see the README's table of sizes and SSIM): the sites encode every
// upload again, so what counts is a clean source at a sane size, made quickly. On these
// pictures x264's quickest preset at crf 20 keeps an SSIM of 0.9997 or more against a
// lossless render at a third of the old fixed quantiser's size; the slower presets save
// another half of that at two to three times the encoding time.
constexpr const char* DEFAULT_X264_PRESET = "ultrafast";
constexpr int DEFAULT_X264_CRF = 20;
constexpr const char* DEFAULT_VP9_PRESET = "ultrafast";
constexpr int DEFAULT_VP9_CRF = 32;

const Preset& presetNamed(const std::string& name) {
    for (const Preset& p : presets)
        if (name == p.name) return p;
    return presets[0];
}

}  // namespace

bool parseBitRate(const char* text, int64_t& bitsPerSecond) {
    char* end = nullptr;
    errno = 0;
    double v = std::strtod(text, &end);
    if (errno || end == text || !std::isfinite(v) || *text < '0' || *text > '9') return false;
    if (*end == 'k' || *end == 'K') v *= 1e3, ++end;
    else if (*end == 'M' || *end == 'm') v *= 1e6, ++end;
    if (*end || v < 1e5 || v > 1e9) return false;
    bitsPerSecond = std::llround(v);
    return true;
}

bool knownPreset(const std::string& name) {
    for (const Preset& p : presets)
        if (name == p.name) return true;
    return false;
}

int highestCrf(bool vp9) { return vp9 ? 63 : 51; }

void applyEncoderQuality(AVCodecContext* c, bool x264, const EncoderQuality& q) {
    if (x264) {
        av_opt_set(c->priv_data, "preset",
                   q.preset.empty() ? DEFAULT_X264_PRESET : q.preset.c_str(), 0);
        if (q.bitRate > 0) {
            c->bit_rate = q.bitRate;
            // A buffer of two seconds keeps the rate near the target over a short song too.
            c->rc_max_rate = q.bitRate * 3 / 2;
            c->rc_buffer_size = static_cast<int>(std::min<int64_t>(q.bitRate * 2, INT32_MAX));
        } else {
            av_opt_set_int(c->priv_data, "crf", q.crf >= 0 ? q.crf : DEFAULT_X264_CRF, 0);
        }
        // The macroblock tree makes the file differ a little from run to run (its sums
        // depend on where the buffers happen to lie); without it the same song and options
        // give the same file.
        av_opt_set(c->priv_data, "mbtree", "0", 0);
        return;
    }
    const Preset& p = presetNamed(q.preset.empty() ? DEFAULT_VP9_PRESET : q.preset);
    av_opt_set(c->priv_data, "deadline", p.vp9Deadline, 0);
    av_opt_set_int(c->priv_data, "cpu-used", p.vp9CpuUsed, 0);
    av_opt_set(c->priv_data, "row-mt", "1", 0);
    if (q.bitRate > 0) {
        c->bit_rate = q.bitRate;
    } else {
        c->bit_rate = 0;  // constant quality alone
        av_opt_set_int(c->priv_data, "crf", q.crf >= 0 ? q.crf : DEFAULT_VP9_CRF, 0);
    }
}
