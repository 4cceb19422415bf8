// The demo's sounds from fixed notes and fixed hash noise.
#include "uDemoSound.h"

#include <algorithm>
#include <cmath>

#include "uDemoNoise.h"

namespace veldra::demo {
namespace {

constexpr double kTwoPi = 6.283185307179586;

int16_t ToSample(double v) { return static_cast<int16_t>(std::lround(std::clamp(v, -1.0, 1.0) * 32767)); }

// Scales the signal so that its loudest sample reaches peak.
std::vector<int16_t> Normalised(const std::vector<double>& signal, double peak) {
  double loudest = 1e-9;
  for (double v : signal) loudest = std::max(loudest, std::fabs(v));
  std::vector<int16_t> out;
  out.reserve(signal.size());
  for (double v : signal) out.push_back(ToSample(v / loudest * peak));
  return out;
}

}  // namespace

// A small bird's call, about 1.5 s: three falling whistles, then a quick
// rising trill. Each note is a sine whose pitch glides while it sounds, with a
// faint second harmonic, shaped by a smooth rise and fall.
std::vector<int16_t> SynthChirp() {
  struct TNote {
    double Start, Duration, FromHz, ToHz;
  };
  std::vector<TNote> notes = {{0.04, 0.12, 4300, 2900}, {0.28, 0.12, 4200, 2850}, {0.52, 0.14, 4400, 2700}};
  for (int i = 0; i < 9; ++i) notes.push_back({0.84 + i * 0.062, 0.038, 3150 + i * 40.0, 3650 + i * 40.0});
  std::vector<double> signal(static_cast<size_t>(kSoundRate * 1.5), 0.0);
  for (const TNote& n : notes) {
    const size_t first = static_cast<size_t>(n.Start * kSoundRate);
    const size_t count = static_cast<size_t>(n.Duration * kSoundRate);
    double phase = 0;
    for (size_t i = 0; i < count && first + i < signal.size(); ++i) {
      const double u = static_cast<double>(i) / static_cast<double>(count);
      const double hz = n.FromHz * std::pow(n.ToHz / n.FromHz, u) * (1 + 0.02 * std::sin(kTwoPi * 38 * u));
      phase += kTwoPi * hz / kSoundRate;
      const double envelope = std::pow(std::sin(3.141592653589793 * u), 2);
      signal[first + i] += envelope * (std::sin(phase) + 0.15 * std::sin(2 * phase));
    }
  }
  return Normalised(signal, 0.45);
}

// Water lapping at the shore, 4 s that loop without a seam: noise through a
// band of two one-pole filters, under a swell whose cycles fit the loop
// exactly. Each filter runs over the loop twice and keeps the second pass, so
// its state at the start is the state at the end.
std::vector<int16_t> SynthLapping() {
  const size_t n = kSoundRate * 4;
  std::vector<double> noise(n);
  for (size_t i = 0; i < n; ++i) noise[i] = Unit(static_cast<int32_t>(i), 0, 401) * 2 - 1;
  const auto lowPass = [&](double cutoffHz) {
    const double k = 1 - std::exp(-kTwoPi * cutoffHz / kSoundRate);
    std::vector<double> out(n);
    double state = 0;
    for (int pass = 0; pass < 2; ++pass)
      for (size_t i = 0; i < n; ++i) out[i] = state += k * (noise[i] - state);
    return out;
  };
  const std::vector<double> upper = lowPass(650), lower = lowPass(110);
  std::vector<double> signal(n);
  for (size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / static_cast<double>(n);
    const double swell = 0.55 + 0.30 * std::sin(kTwoPi * 3 * t) + 0.15 * std::sin(kTwoPi * 7 * t + 1.0);
    signal[i] = (upper[i] - lower[i]) * swell;
  }
  return Normalised(signal, 0.14);
}

// An eight-bar tune at 72 beats a minute (about 27 s): a flute melody over a
// warm pad, C - Am - F - G, C - Am - F G - C.
TMidiPiece CalmPiece() {
  constexpr uint32_t q = 480;  // ticks a beat
  TMidiPiece piece;
  piece.TicksPerQuarter = q;
  piece.MicrosPerQuarter = 833333;      // 60 000 000 / 72
  piece.Programs = {{0, 73}, {1, 89}};  // flute; warm pad
  // Melody: key and length in half beats, bar after bar; key 0 is a rest.
  const uint8_t melody[][2] = {
      {76, 4}, {74, 2}, {72, 2},           // E D C
      {69, 4}, {72, 2}, {76, 2},           // A C E
      {77, 3}, {76, 1}, {74, 2}, {72, 2},  // F E D C
      {74, 6}, {0, 2},                     // D, rest
      {76, 2}, {79, 2}, {76, 2}, {74, 2},  // E G E D
      {72, 4}, {69, 4},                    // C A
      {69, 2}, {72, 2}, {74, 2}, {71, 2},  // A C D B
      {72, 8},                             // C
  };
  uint32_t at = 0;
  for (const auto& m : melody) {
    const uint32_t length = m[1] * q / 2;
    if (m[0] != 0) piece.Notes.push_back({at, length - q / 16, m[0], 74, 0});  // a breath between notes
    at += length;
  }
  // Pad chords: the keys and the beats each one lasts.
  struct TChord {
    std::vector<uint8_t> Keys;
    uint32_t Beats;
  };
  const TChord chords[] = {{{48, 52, 55}, 4},     {{45, 52, 57}, 4},     {{41, 48, 53, 57}, 4},
                           {{43, 50, 55, 59}, 4}, {{48, 52, 55}, 4},     {{45, 52, 57}, 4},
                           {{41, 53, 57, 60}, 2}, {{43, 55, 59, 62}, 2}, {{48, 55, 60, 64}, 4}};
  at = 0;
  for (const TChord& c : chords) {
    for (uint8_t key : c.Keys) piece.Notes.push_back({at, c.Beats * q, key, 46, 1});
    at += c.Beats * q;
  }
  return piece;
}

}  // namespace veldra::demo
