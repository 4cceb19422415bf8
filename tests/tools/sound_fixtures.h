// Sound files in codings and formats the players cannot play, written by
// libsndfile from a tone of our own: the sound converter's fixtures.
#pragma once

#include <sndfile.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/temp_folder.h"

namespace veldra {

// Amplitude of the tone on the first channel; the other channels are silent.
inline constexpr double kFixtureToneLevel = 0.5;

// frames of a tone of rate / 40 Hz (40 samples a period at any rate) on the
// first channel, written as format (major | subtype) through a scratch file.
// Empty when libsndfile cannot write that format.
inline std::vector<uint8_t> WriteSoundFile(int format, int channels, int rate, int frames = 4000) {
  testsupport::TTempFolder folder("veldra-sound-");
  const std::string path = folder.File("sound");
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = format;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!file) return {};
  std::vector<double> samples(static_cast<size_t>(frames) * static_cast<size_t>(channels), 0.0);
  for (int f = 0; f < frames; ++f)
    samples[static_cast<size_t>(f * channels)] = kFixtureToneLevel * std::sin(2 * M_PI * f / 40.0);
  sf_writef_double(file, samples.data(), frames);
  sf_close(file);
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace veldra
