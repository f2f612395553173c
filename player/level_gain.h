// The sensitivity of what the player lends: a fixed gain (--gain DB) or an automatic one
// (--auto-gain) that follows the music's level over a few seconds, so that a quiet recording
// fills the landscape as a loud one does. Only the lent block is scaled, never what is
// played; results are clipped to 16 bits.
//
// The automatic rule, per lent block of 512 frames:
// - level: the block's peak |sample| over both channels, held by a peak envelope that rises
//   at once to a louder block (attack within the block: the gain is worked out from the very
//   block it scales, so a lifted block never clips) and, after a hold of 1 s, falls by
//   10 dB a second (release: a quiet passage after a loud one is lifted within a few seconds);
// - target: the envelope is brought to -1 dBFS, where a mastered recording's peaks lie;
// - limits: from 0 dB to +30 dB. Nothing is turned down: the landscape's colours were made for
//   recordings mastered to full scale. More than +30 dB would mostly lift a 16-bit
//   recording's noise, and music that quiet is rare;
// - floor: a block whose peak is below -50 dBFS is silence (dither, hiss and codec noise lie
//   at -60 dBFS and below); it leaves envelope and gain where they are, so the gain never
//   rises over silence and silence stays silence.
#pragma once
#include <cstdint>

enum GainMode { GAIN_NONE, GAIN_FIXED, GAIN_AUTO };

constexpr double AUTO_GAIN_TARGET_DBFS = -1.0;
constexpr double AUTO_GAIN_MAX_DB = 30.0;
constexpr double AUTO_GAIN_MIN_DB = 0.0;
constexpr double AUTO_GAIN_FLOOR_DBFS = -50.0;
constexpr double AUTO_GAIN_HOLD_S = 1.0;
constexpr double AUTO_GAIN_RELEASE_DB_PER_S = 10.0;

// The fixed gain the command line accepts, in dB.
constexpr double MIN_FIXED_GAIN_DB = -30.0;
constexpr double MAX_FIXED_GAIN_DB = 30.0;

struct LevelGain {
    GainMode mode = GAIN_NONE;
    double fixedDb = 0.0;  // GAIN_FIXED
    // GAIN_AUTO's state.
    double envelope = 0.0;  // linear, of full scale; 0 before the first block above the floor
    double holdLeft = 0.0;  // seconds before the envelope starts to fall
    double gain = 1.0;      // the factor applied to the last block
};

// Scales `values` (interleaved 16-bit samples, `frames` stereo frames at `rate`) in place by the
// gain's rule, clipping to 16 bits. GAIN_NONE and a fixed 0 dB leave them exactly as they are.
void applyLevelGain(LevelGain& gain, int16_t* values, uint32_t frames, int rate);
// The factor the last block got (1 before any block), in dB.
double lastGainDb(const LevelGain& gain);
