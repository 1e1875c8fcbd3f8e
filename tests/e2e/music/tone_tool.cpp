// Tone fixtures for the music desktop tests, and the ear that listens to SDL's disk audio file.
//   tone_tool wav FILE HZ:SECONDS...      a 44100 Hz 16-bit stereo WAV of the tones in turn
//   tone_tool cue FOLDER HZ:SECONDS...    disc.cue + disc.bin, one audio track per tone
//   tone_tool runs FILE FROM TO HZ...     which of the tones (0: silence) sounds in frames
//                                         [FROM, TO) of a raw 16-bit stereo file: one line
//                                         "HZ FIRST_FRAME END_FRAME" per run of 2048-frame windows
// 0 Hz is silence. The fixtures and the ear are the media tests' own.
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "disk_audio.h"

namespace {

using nubika::media::testing::ImageTrack;
using nubika::media::testing::Recording;
using nubika::media::testing::Tone;
using nubika::media::testing::TonesHeard;

constexpr std::int64_t kWindow = 2048;

bool ParseTone(const std::string& text, Tone& tone) {
  const auto colon = text.find(':');
  if (colon == std::string::npos) return false;
  try {
    tone.hertz = std::stoi(text.substr(0, colon));
    tone.seconds = std::stod(text.substr(colon + 1));
  } catch (const std::exception&) {
    return false;
  }
  return tone.hertz >= 0 && tone.seconds > 0;
}

int Runs(const std::filesystem::path& file, std::int64_t from, std::int64_t to,
         const std::vector<int>& candidates) {
  if (!std::filesystem::exists(file)) {
    std::cerr << "tone_tool: cannot read " << file << "\n";
    return 1;
  }
  const std::vector<int> tones = TonesHeard(Recording(file).Left(from, to), candidates, kWindow);
  int runTone = -1;
  std::int64_t runStart = from, at = from;
  for (int tone : tones) {
    if (tone != runTone) {
      if (runTone >= 0) std::cout << runTone << " " << runStart << " " << at << "\n";
      runTone = tone;
      runStart = at;
    }
    at += kWindow;
  }
  if (runTone >= 0) std::cout << runTone << " " << runStart << " " << at << "\n";
  return 0;
}

int Usage() {
  std::cerr << "usage: tone_tool wav FILE HZ:SECONDS... | cue FOLDER HZ:SECONDS... |"
               " runs FILE FROM TO HZ...\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return Usage();
  const std::string mode = argv[1];
  const std::filesystem::path target = argv[2];
  if (mode == "wav" || mode == "cue") {
    std::vector<Tone> tones;
    for (int i = 3; i < argc; ++i) {
      Tone t;
      if (!ParseTone(argv[i], t)) return Usage();
      tones.push_back(t);
    }
    if (mode == "wav") {
      nubika::media::testing::WriteWav(target, tones);
      return std::filesystem::exists(target) ? 0 : 1;
    }
    std::vector<ImageTrack> tracks;
    for (const Tone& t : tones)
      tracks.push_back({t, false});
    return std::filesystem::exists(nubika::media::testing::WriteCdImage(target, tracks)) ? 0 : 1;
  }
  if (mode == "runs" && argc >= 6) {
    std::vector<int> candidates;
    for (int i = 5; i < argc; ++i)
      candidates.push_back(std::atoi(argv[i]));
    return Runs(target, std::atoll(argv[3]), std::atoll(argv[4]), candidates);
  }
  return Usage();
}
