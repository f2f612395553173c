#include "audio/demo_tune.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

// Rendered once at start-up, so that playing it costs a copy per block and nothing more.

const DemoSection demoSections[5] = {
    {0, 4, "intro"}, {4, 8, "groove"}, {12, 4, "break"}, {16, 11, "full"}, {27, 3, "outro"},
};

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kBeatFrames = DEMO_RATE * 60.0 / DEMO_BPM;  // 22050
constexpr double kBarFrames = kBeatFrames * 4;

// Chord roots of the four-bar progression (A minor, F, C, G), in Hz.
constexpr double kRoots[4] = {110.0, 87.307, 130.813, 97.999};
// The chord tones above the root, as frequency ratios (minor for the first, major otherwise).
constexpr double kMinor[3] = {1.0, 1.18921, 1.49831};
constexpr double kMajor[3] = {1.0, 1.25992, 1.49831};

struct Noise {
    uint32_t state = 0x12345678u;
    double next() {  // white noise in [-1, 1)
        state = state * 1664525u + 1013904223u;
        return static_cast<int32_t>(state) / 2147483648.0;
    }
};

enum Section { INTRO, GROOVE, BREAK, FULL, OUTRO };

Section sectionOfBar(unsigned bar) {
    for (int s = 4; s >= 0; --s)
        if (bar >= demoSections[s].firstBar) return static_cast<Section>(s);
    return INTRO;
}

// A percussive envelope: instant attack, exponential decay with the given time constant.
// Tabulated over two beats (the longest any hit lasts), since rendering calls it for every
// voice of every frame.
struct Envelope {
    std::vector<float> table;
    explicit Envelope(double decaySeconds) : table(static_cast<size_t>(2 * kBeatFrames) + 2) {
        for (size_t i = 0; i < table.size(); ++i)
            table[i] = static_cast<float>(std::exp(-double(i) / (decaySeconds * DEMO_RATE)));
    }
    double operator()(double sinceFrames) const {
        size_t i = static_cast<size_t>(sinceFrames);
        return i < table.size() ? table[i] : 0.0;
    }
};

// sin(2 pi phase) for a phase in [0, 1), from a table fine enough for a demo.
struct SineTable {
    static constexpr size_t SIZE = 1 << 16;
    std::vector<float> table = std::vector<float>(SIZE);
    SineTable() {
        for (size_t i = 0; i < SIZE; ++i)
            table[i] = static_cast<float>(std::sin(2 * kPi * i / SIZE));
    }
    double operator()(double phase) const {
        return table[static_cast<size_t>(phase * SIZE) & (SIZE - 1)];
    }
};

double softClip(double x) { return std::tanh(x); }

double wrap(double phase) { return phase - std::floor(phase); }

}  // namespace

std::vector<StereoFrame> renderDemoTune() {
    std::vector<StereoFrame> out(DEMO_FRAMES);
    const SineTable sine;
    const Envelope pitchDrop(0.03), kickDecay(0.18), snareDecay(0.09), hatDecay(0.025),
        bassDecay(0.12), leadDecay(0.07), crashDecay(0.4);
    Noise noise;
    double kickPhase = 0, bassPhase = 0, leadPhase = 0;
    double padPhase[2][3] = {};
    double hatLow = 0;  // one-pole low-pass state, subtracted to make the hi-hat bright

    for (unsigned i = 0; i < DEMO_FRAMES; ++i) {
        double t = static_cast<double>(i);
        unsigned bar = static_cast<unsigned>(t / kBarFrames);
        double inBar = t - bar * kBarFrames;
        unsigned beat = static_cast<unsigned>(inBar / kBeatFrames);
        double inBeat = inBar - beat * kBeatFrames;
        double eighth = kBeatFrames / 2, sixteenth = kBeatFrames / 4;
        unsigned step8 = static_cast<unsigned>(inBar / eighth);
        unsigned step16 = static_cast<unsigned>(inBar / sixteenth);
        double inEighth = inBar - step8 * eighth;
        double inSixteenth = inBar - step16 * sixteenth;
        Section section = sectionOfBar(bar);
        const double* chord = (bar % 4 == 0) ? kMinor : kMajor;
        double root = kRoots[bar % 4];

        // Where in its section this bar lies, for swells and fades.
        const DemoSection& s = demoSections[section];
        double sectionPos = (t - s.firstBar * kBarFrames) / (s.bars * kBarFrames);

        bool kickOn = section == GROOVE || section == FULL || section == OUTRO;
        bool snareOn = section == FULL;
        bool hatOn = section != BREAK;
        bool bassOn = section == GROOVE || section == FULL;
        bool leadOn = section == FULL || section == BREAK;

        double left = 0, right = 0;

        // Pad: three soft, slightly detuned chord tones per side, always there.
        double padLevel = section == BREAK ? 0.03 : section == FULL ? 0.06 : 0.05;
        if (section == INTRO) padLevel *= 0.3 + 0.7 * sectionPos;
        if (section == OUTRO) padLevel *= 1 - 0.7 * sectionPos;
        for (int side = 0; side < 2; ++side) {
            double sum = 0;
            for (int k = 0; k < 3; ++k) {
                double f = root * 2 * chord[k] * (side ? 1.003 : 0.997);
                padPhase[side][k] += f / DEMO_RATE;
                padPhase[side][k] -= std::floor(padPhase[side][k]);
                sum += sine(padPhase[side][k]);
            }
            (side ? right : left) += padLevel * sum / 3;
        }

        // Kick on every beat: a falling sine, the loud peak of each beat.
        if (kickOn) {
            double level = section == FULL     ? 0.95
                           : section == GROOVE ? 0.7
                                               : 0.6 * (1 - sectionPos);
            double f = 45 + 110 * pitchDrop(inBeat);
            kickPhase += f / DEMO_RATE;
            kickPhase -= std::floor(kickPhase);
            double k = level * kickDecay(inBeat) * sine(kickPhase);
            left += k;
            right += k;
        }

        // Snare on beats 2 and 4: noise burst with a body tone.
        if (snareOn && (beat == 1 || beat == 3)) {
            double env = snareDecay(inBeat);
            double body = sine(wrap(185 * inBeat / DEMO_RATE));
            double v = 0.45 * env * (0.7 * noise.next() + 0.3 * body);
            left += v;
            right += v;
        }

        // Hi-hat on eighths, brighter on the off-beats, a little to the right.
        {
            double n = noise.next();
            hatLow += 0.2 * (n - hatLow);
            if (hatOn) {
                double level = (step8 % 2 ? 0.12 : 0.07) * (section == INTRO ? 0.5 : 1.0);
                double v = level * hatDecay(inEighth) * (n - hatLow);
                left += 0.7 * v;
                right += v;
            }
        }

        // Bass on eighths at the chord's root, an octave jump on the off-beats.
        if (bassOn) {
            double f = root / 2 * (step8 % 2 ? 2 : 1);
            bassPhase += f / DEMO_RATE;
            bassPhase -= std::floor(bassPhase);
            double tone = sine(bassPhase) + 0.4 * sine(wrap(2 * bassPhase)) +
                          0.2 * sine(wrap(3 * bassPhase));
            double v = (section == FULL ? 0.3 : 0.22) * bassDecay(inEighth) * tone;
            left += v;
            right += v;
        }

        // Lead: a sixteenth-note arpeggio over the chord, swapping sides on each step; loud in
        // the full section, a whisper in the break.
        if (leadOn) {
            static constexpr int pattern[8] = {0, 1, 2, 1, 0, 2, 1, 2};
            double f = root * 4 * chord[pattern[step16 % 8]] * (step16 % 8 >= 6 ? 2 : 1);
            leadPhase += f / DEMO_RATE;
            leadPhase -= std::floor(leadPhase);
            double square = leadPhase < 0.5 ? 1.0 : -1.0;
            double level = section == FULL ? 0.14 * (0.6 + 0.4 * sectionPos) : 0.02;
            double v = level * leadDecay(inSixteenth) * (0.6 * square + 0.4 * sine(leadPhase));
            left += (step16 % 2 ? 0.5 : 1.0) * v;
            right += (step16 % 2 ? 1.0 : 0.5) * v;
        }

        // Crash on the first beat of the full section: the loudest moment of the tune.
        if (bar == demoSections[FULL].firstBar && beat < 2) {
            double v = 0.5 * crashDecay(inBar) * noise.next();
            left += v;
            right += v;
        }

        // A 20 ms fade at either end makes the loop's seam click-free.
        double edge = std::min(t, DEMO_FRAMES - 1 - t) / (0.02 * DEMO_RATE);
        if (edge < 1) {
            left *= edge;
            right *= edge;
        }

        out[i].left = static_cast<int16_t>(std::lrint(32767 * softClip(left)));
        out[i].right = static_cast<int16_t>(std::lrint(32767 * softClip(right)));
    }
    return out;
}
