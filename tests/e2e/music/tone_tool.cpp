// Tone fixtures for the music desktop tests, and the ear that listens to SDL's disk audio file.
//   tone_tool wav FILE HZ:SECONDS...      a 44100 Hz 16-bit stereo WAV of the tones in turn
//   tone_tool cue FOLDER HZ:SECONDS...    disc.cue + disc.bin, one audio track per tone
//   tone_tool runs FILE FROM TO HZ...     which of the tones (0: silence) sounds in frames
//                                         [FROM, TO) of a raw 16-bit stereo file: one line
//                                         "HZ FIRST_FRAME END_FRAME" per run of 2048-frame windows
// 0 Hz is silence. Only the standard library is used.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr std::int64_t kRate = 44100;
constexpr std::int64_t kWindow = 2048;
constexpr std::size_t kSectorBytes = 2352;

struct Tone {
  int hertz = 0;
  double seconds = 0;
};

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

std::vector<std::int16_t> TonePcm(const Tone& t) {
  std::vector<std::int16_t> pcm;
  const auto frames = static_cast<std::int64_t>(std::llround(t.seconds * kRate));
  for (std::int64_t i = 0; i < frames; ++i) {
    const double v = t.hertz == 0 ? 0 : 12000 * std::sin(2 * kPi * t.hertz * i / kRate);
    const auto s = static_cast<std::int16_t>(std::lround(v));
    pcm.push_back(s);
    pcm.push_back(s);
  }
  return pcm;
}

void Put16(std::ofstream& out, std::uint16_t v) {
  const char b[2] = {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
  out.write(b, 2);
}
void Put32(std::ofstream& out, std::uint32_t v) {
  Put16(out, static_cast<std::uint16_t>(v & 0xFFFF));
  Put16(out, static_cast<std::uint16_t>(v >> 16));
}
void PutSamples(std::ofstream& out, const std::vector<std::int16_t>& pcm) {
  for (std::int16_t s : pcm)
    Put16(out, static_cast<std::uint16_t>(s));
}

bool WriteWav(const std::filesystem::path& path, const std::vector<Tone>& tones) {
  std::vector<std::int16_t> pcm;
  for (const Tone& t : tones) {
    const std::vector<std::int16_t> part = TonePcm(t);
    pcm.insert(pcm.end(), part.begin(), part.end());
  }
  std::ofstream out(path, std::ios::binary);
  const auto bytes = static_cast<std::uint32_t>(pcm.size() * 2);
  out.write("RIFF", 4);
  Put32(out, 36 + bytes);
  out.write("WAVEfmt ", 8);
  Put32(out, 16);
  Put16(out, 1);  // PCM
  Put16(out, 2);
  Put32(out, kRate);
  Put32(out, kRate * 4);
  Put16(out, 4);
  Put16(out, 16);
  out.write("data", 4);
  Put32(out, bytes);
  PutSamples(out, pcm);
  return static_cast<bool>(out);
}

bool WriteCdImage(const std::filesystem::path& folder, const std::vector<Tone>& tones) {
  std::ofstream image(folder / "disc.bin", std::ios::binary);
  std::ostringstream sheet;
  sheet << "FILE \"disc.bin\" BINARY\n";
  std::size_t sector = 0;
  for (std::size_t i = 0; i < tones.size(); ++i) {
    char line[96];
    std::snprintf(line, sizeof line, "  TRACK %02zu AUDIO\n    INDEX 01 %02zu:%02zu:%02zu\n", i + 1,
                  sector / 4500, (sector / 75) % 60, sector % 75);
    sheet << line;
    std::vector<std::int16_t> pcm = TonePcm(tones[i]);
    const std::size_t sectors = (pcm.size() * 2 + kSectorBytes - 1) / kSectorBytes;
    pcm.resize(sectors * kSectorBytes / 2, 0);
    PutSamples(image, pcm);
    sector += sectors;
  }
  std::ofstream cue(folder / "disc.cue");
  cue << sheet.str();
  return static_cast<bool>(image) && static_cast<bool>(cue);
}

// The strongest of `candidates` in each window of the left channel (Goertzel), or 0 where the
// window is quieter than a tenth of the fixtures' level.
int ToneOf(const std::vector<std::int16_t>& left, const std::vector<int>& candidates) {
  double energy = 0;
  for (std::int16_t s : left)
    energy += static_cast<double>(s) * s;
  if (std::sqrt(energy / static_cast<double>(left.size())) < 1000) return 0;
  int best = 0;
  double bestPower = -1;
  for (int hertz : candidates) {
    const double c = 2 * std::cos(2 * kPi * hertz / kRate);
    double s1 = 0, s2 = 0;
    for (std::int16_t s : left) {
      const double s0 = s + c * s1 - s2;
      s2 = s1;
      s1 = s0;
    }
    const double power = s1 * s1 + s2 * s2 - c * s1 * s2;
    if (power > bestPower) {
      bestPower = power;
      best = hertz;
    }
  }
  return best;
}

int Runs(const std::filesystem::path& file, std::int64_t from, std::int64_t to,
         const std::vector<int>& candidates) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    std::cerr << "tone_tool: cannot read " << file << "\n";
    return 1;
  }
  in.seekg(from * 4);
  int runTone = -1;
  std::int64_t runStart = from;
  std::int64_t at = from;
  for (; at + kWindow <= to; at += kWindow) {
    std::vector<std::int16_t> left;
    unsigned char b[4];
    for (std::int64_t i = 0; i < kWindow && in.read(reinterpret_cast<char*>(b), 4); ++i)
      left.push_back(static_cast<std::int16_t>(b[0] | (b[1] << 8)));
    if (static_cast<std::int64_t>(left.size()) < kWindow) break;
    const int tone = ToneOf(left, candidates);
    if (tone != runTone) {
      if (runTone >= 0) std::cout << runTone << " " << runStart << " " << at << "\n";
      runTone = tone;
      runStart = at;
    }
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
    const bool ok = mode == "wav" ? WriteWav(target, tones) : WriteCdImage(target, tones);
    return ok ? 0 : 1;
  }
  if (mode == "runs" && argc >= 6) {
    std::vector<int> candidates;
    for (int i = 5; i < argc; ++i)
      candidates.push_back(std::atoi(argv[i]));
    return Runs(target, std::atoll(argv[3]), std::atoll(argv[4]), candidates);
  }
  return Usage();
}
