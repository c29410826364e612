/*
 * Builds a synthetic two-channel heart recording in two passes. The first adds one beat template
 * per heartbeat to both channels at slightly irregular intervals; the second puts baseline, slow
 * wander, 50 Hz hum, motion and noise on top and interleaves the channels. One seeded generator
 * serves both passes, so the order of the draws is part of the result.
 */
#include "EcgWaveform.h"
#include "Registrator.h"
#include <cmath>
#include <vector>

namespace RegSim {
namespace {
constexpr int RATE = 1000;          // frames a second
constexpr int BEFORE_R = 350;       // template window around the R peak, in frames
constexpr int AFTER_R = 550;
constexpr double BASELINE = 2048;
constexpr double SCALE = 700;
constexpr double PI = 3.14159265358979323846;

// Waves of one beat: amplitude (R = 1), centre and width in milliseconds from the R peak.
struct Wave { double amplitude, centre, width; };
constexpr Wave LEAD1[] = {{0.12, -200, 25}, {-0.10, -35, 10}, {1.0, 0, 11}, {-0.22, 35, 11}, {0.28, 260, 45}};
constexpr Wave LEAD2[] = {{0.09, -195, 27}, {-0.05, -33, 9}, {0.65, 2, 12}, {-0.35, 38, 12}, {0.33, 270, 50}};

class Random {  // xorshift32: the same sequence everywhere for a seed
public:
    // Zero is replaced because xorshift never leaves a zero state.
    explicit Random(unsigned seed) : state_(seed ? seed : 0x9E3779B9u) {}
    double Next()   // [-1, 1)
    {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return state_ / 2147483648.0 - 1.0;
    }
private:
    quint32 state_;
};

// Sums the Gaussian waves over 900 frames, with the R peak at index BEFORE_R.
template <size_t N>
std::vector<double> BeatTemplate(const Wave (&waves)[N])
{
    std::vector<double> beat(BEFORE_R + AFTER_R);
    for (int i = 0; i < int(beat.size()); ++i) {
        const double ms = double(i - BEFORE_R) * 1000.0 / RATE;
        for (const Wave& w : waves)
            beat[i] += w.amplitude * std::exp(-0.5 * std::pow((ms - w.centre) / w.width, 2));
    }
    return beat;
}
}

QVector<quint16> GenerateEcg(const EcgShape& shape)
{
    const int frames = int(Registrator::BlocksFor(shape.seconds)) * 128;
    Random random(shape.seed);
    std::vector<double> heart1(frames), heart2(frames);
    if (!shape.leadsOff) {
        const std::vector<double> beat1 = BeatTemplate(LEAD1), beat2 = BeatTemplate(LEAD2);
        // At 72 beats a minute this is about 833 frames, which puts the first peak near frame 333.
        const double meanInterval = 60.0 * RATE / shape.heartRate;
        double peak = 0.4 * meanInterval;
        // Runs past the end by BEFORE_R so that a beat peaking after the last frame still adds its
        // earlier waves.
        for (int k = 0; peak < frames + BEFORE_R; ++k) {
            const int at = int(peak) - BEFORE_R;
            // Skips the part of a beat before the recording: with the peak at 333, at is -17 and
            // the copy starts at i = 17, frame 0.
            for (int i = std::max(0, -at); i < int(beat1.size()) && at + i < frames; ++i) {
                heart1[at + i] += beat1[i];
                heart2[at + i] += beat2[i];
            }
            // Breathing slows and speeds the heart a little; every beat varies on its own.
            peak += meanInterval * (1.0 + 0.03 * std::sin(2 * PI * k / 7.3) + 0.01 * random.Next());
        }
    }

    QVector<quint16> samples(2 * frames);
    const double wander = shape.leadsOff ? 0.0 : 1.0;
    for (int f = 0; f < frames; ++f) {
        const double t = double(f) / RATE;
        const double common = wander * (25 * std::sin(2 * PI * 0.23 * t) + 12 * std::sin(2 * PI * 0.07 * t + 1))
            + 2 * std::sin(2 * PI * 50 * t);
        // Both channels share this swing, the second at nine tenths.
        const double motion = shape.artefact * std::sin(2 * PI * 0.11 * t + 0.7);
        const double v1 = BASELINE + shape.gain * SCALE * heart1[f] + common + motion + shape.noise * random.Next();
        const double v2 = BASELINE + shape.gain * SCALE * heart2[f] + common + 0.9 * motion
            + shape.noise * random.Next();
        // Clamping must come before the cast, or a negative value would wrap to a large sample.
        // With gain 1 an R peak lies near 2048 + 700 = 2748, but a high gain or artefact can reach
        // the limits.
        samples[2 * f] = quint16(std::clamp(std::lround(v1), 0L, 4095L));
        samples[2 * f + 1] = quint16(std::clamp(std::lround(v2), 0L, 4095L));
    }
    return samples;
}
}
