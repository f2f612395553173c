// The sensitivity of what the player lends: a fixed gain (--gain DB) or an automatic one
// (--auto-gain) that brings a recording back to the level its file's mastering gave it, so
// that a capture at any volume looks like the same song played from its file. Only the lent
// block is scaled, never what is played; results are clipped to 16 bits.
//
// The automatic rule, per lent block of 512 frames:
// - level: the music's peak level over a long window, as a meter with a long hold shows it:
//   the block's peak |sample| over both channels raises it at once; it is held for 20 s and
//   then falls by 1 dB a second. A quiet passage of a song is thus shown as quiet as in the
//   file, and a recording turned down or up is followed within tens of seconds;
// - target: that level is brought to full scale, where a mastered recording's loudest
//   moments lie (the gain is worked out from the very block it scales, so a louder block is
//   never lifted past full scale);
// - limits: from 0 dB to +30 dB. Nothing is turned down: the landscape's colours were made for
//   recordings mastered to full scale. More than +30 dB would mostly lift a 16-bit
//   recording's noise, and music that quiet is rare;
// - floor: a block whose peak is below -50 dBFS is silence (dither, hiss and codec noise lie
//   at -60 dBFS and below); it leaves level and gain where they are, so the gain never rises
//   over silence and silence stays silence.
#pragma once
#include <cstdint>

enum GainMode { GAIN_NONE, GAIN_FIXED, GAIN_AUTO };

constexpr double AUTO_GAIN_MAX_DB = 30.0;
constexpr double AUTO_GAIN_MIN_DB = 0.0;
constexpr double AUTO_GAIN_FLOOR_DBFS = -50.0;
constexpr double AUTO_GAIN_HOLD_S = 20.0;
constexpr double AUTO_GAIN_RELEASE_DB_PER_S = 1.0;

// The fixed gain the command line accepts, in dB.
constexpr double MIN_FIXED_GAIN_DB = -30.0;
constexpr double MAX_FIXED_GAIN_DB = 30.0;

struct LevelGain {
    GainMode mode = GAIN_NONE;
    double fixedDb = 0.0;  // GAIN_FIXED
    // GAIN_AUTO's state.
    double level = 0.0;     // linear, of full scale; 0 before the first block above the floor
    double holdLeft = 0.0;  // seconds before the level starts to fall
    double gain = 1.0;      // the factor applied to the last block
};

// Scales `values` (interleaved 16-bit samples, `frames` stereo frames at `rate`) in place by the
// gain's rule, clipping to 16 bits. GAIN_NONE and a fixed 0 dB leave them exactly as they are.
void applyLevelGain(LevelGain& gain, int16_t* values, uint32_t frames, int rate);
// The factor the last block got (1 before any block), in dB.
double lastGainDb(const LevelGain& gain);
