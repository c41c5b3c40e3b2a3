#include <gtest/gtest.h>

#include <cmath>

#include "tests/resample/fsconv_reference.h"

namespace {

Plane Sine(size_t n, double freq, double rate)
{
    Plane p(n);
    for (size_t i = 0; i < n; ++i) {
        p[i] = static_cast<float>(std::sin(2.0 * M_PI * freq * static_cast<double>(i) / rate));
    }
    return p;
}

// Amplitude of the component at freq, by a least-squares fit of a sine and a cosine
// over the steady part of the output (the filter's start and end left out).
double Amplitude(const Plane &y, double freq, double rate, size_t skip)
{
    double ss = 0.0, sc = 0.0, cc = 0.0, ys = 0.0, yc = 0.0;
    for (size_t i = skip; i + skip < y.size(); ++i) {
        const double w = 2.0 * M_PI * freq * static_cast<double>(i) / rate;
        const double s = std::sin(w);
        const double c = std::cos(w);
        ss += s * s;
        sc += s * c;
        cc += c * c;
        ys += y[i] * s;
        yc += y[i] * c;
    }
    const double det = ss * cc - sc * sc;
    const double a = (ys * cc - yc * sc) / det;
    const double b = (yc * ss - ys * sc) / det;
    return std::hypot(a, b);
}

double Rms(const Plane &y, size_t skip)
{
    double sum = 0.0;
    size_t n = 0;
    for (size_t i = skip; i + skip < y.size(); ++i, ++n) {
        sum += static_cast<double>(y[i]) * y[i];
    }
    return std::sqrt(sum / static_cast<double>(n));
}

struct Tone {
    int32_t in, out;
    double freq;
};

// A sine below the transition band keeps its amplitude within the design's ripple
// (1e-3 for 60 dB, with a little room for float rounding).
TEST(FsconvResponse, PassbandSineKeepsItsAmplitude)
{
    const Tone tones[] = {{48000, 44100, 1000},  {48000, 44100, 15000}, {48000, 44100, 19500}, {44100, 48000, 997},
                          {96000, 44100, 10000}, {22050, 44100, 9000},  {8000, 48000, 3000},   {192000, 8000, 2500}};
    for (const Tone &t : tones) {
        StatePtr s = MakeState(t.in, t.out);
        const std::vector<Plane> y = RunStream(s.get(), {Sine(static_cast<size_t>(t.in) / 2, t.freq, t.in)}, {4096});
        const double amplitude = Amplitude(y[0], t.freq, t.out, static_cast<size_t>(t.out) / 50);
        EXPECT_NEAR(amplitude, 1.0, 1.2e-3) << t.in << " -> " << t.out << " at " << t.freq << " Hz";
    }
}

// A sine above the new Nyquist frequency (downsampling), or the image that
// upsampling would make of a tone, is attenuated by about the design's 60 dB.
TEST(FsconvResponse, StopbandIsAttenuatedBySixtyDecibels)
{
    const Tone tones[] = {{48000, 44100, 22500},
                          {48000, 44100, 23500},
                          {96000, 44100, 30000},
                          {44100, 16000, 9000},
                          {192000, 8000, 5000}};
    for (const Tone &t : tones) {
        StatePtr s = MakeState(t.in, t.out);
        const std::vector<Plane> y = RunStream(s.get(), {Sine(static_cast<size_t>(t.in) / 2, t.freq, t.in)}, {4096});
        const double db = 20.0 * std::log10(Rms(y[0], static_cast<size_t>(t.out) / 50) * std::sqrt(2.0));
        EXPECT_LT(db, -60.0) << t.in << " -> " << t.out << " at " << t.freq << " Hz";
    }
    const Tone images[] = {{22050, 44100, 5000}, {8000, 48000, 3000}, {16000, 48000, 6000}};
    for (const Tone &t : images) {
        StatePtr s = MakeState(t.in, t.out);
        const std::vector<Plane> y = RunStream(s.get(), {Sine(static_cast<size_t>(t.in) / 2, t.freq, t.in)}, {4096});
        const size_t skip = static_cast<size_t>(t.out) / 50;
        const double image = Amplitude(y[0], t.in - t.freq, t.out, skip) / Amplitude(y[0], t.freq, t.out, skip);
        EXPECT_LT(20.0 * std::log10(image), -60.0) << t.in << " -> " << t.out << " image of " << t.freq << " Hz";
    }
}

} // namespace
