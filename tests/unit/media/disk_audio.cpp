/*
 * Writes test tones as WAV, MP3 and CD image files, and works out from a recording which tones
 * sounded when. TonePcm makes the samples for each fixture format, so a tone is the same wave in
 * all of them. On the way back, Recording reads the file named to UseDiskAudio, TonesHeard turns
 * its left channel into one frequency per window, and ToneRuns joins those windows into timed
 * stretches. TonesHeard and ToneRuns must be given the same window length, or the times come out
 * wrong.
 */
#include "disk_audio.h"

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

namespace nubika::media::testing {
namespace {

constexpr double kPi = 3.14159265358979323846;
// One sector is 588 stereo frames of 4 bytes, which is 1/75 of a second at 44100 Hz.
constexpr std::size_t kSectorBytes = 2352;

// Splits the value by shifting, so the low byte comes first whatever the byte order of the host.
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

bool LameInstalled() {
  return std::system("command -v lame >/dev/null 2>&1") == 0;
}

std::string ShellQuoted(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') {
      // Nothing can be escaped inside single quotes, so the string is closed, an escaped quote
      // added and the string reopened: a'b becomes 'a'\''b'.
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

}  // namespace

std::vector<std::int16_t> TonePcm(const std::vector<Tone>& tones) {
  std::vector<std::int16_t> pcm;
  for (const Tone& t : tones) {
    const auto frames = static_cast<std::int64_t>(std::llround(t.seconds * kRate));
    for (std::int64_t i = 0; i < frames; ++i) {
      // The phase starts at zero for each tone. The amplitude of 12000 gives an RMS of about 8485,
      // far above the 1000 below which TonesHeard reports silence.
      const double v = t.hertz == 0 ? 0 : 12000 * std::sin(2 * kPi * t.hertz * i / kRate);
      const auto s = static_cast<std::int16_t>(std::lround(v));
      // Both channels get the same sample, so analysing the left one alone is enough.
      pcm.push_back(s);
      pcm.push_back(s);
    }
  }
  return pcm;
}

void WriteWav(const std::filesystem::path& path, const std::vector<Tone>& tones) {
  const std::vector<std::int16_t> pcm = TonePcm(tones);
  std::ofstream out(path, std::ios::binary);
  const auto bytes = static_cast<std::uint32_t>(pcm.size() * 2);
  out.write("RIFF", 4);
  // The RIFF size counts what follows this field: 4 bytes of WAVE, 24 of format chunk, 8 of data
  // header, then the samples. One second gives 36 + 176400.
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
}

bool WriteMp3(const std::filesystem::path& path, const std::vector<Tone>& tones) {
  if (!LameInstalled()) return false;
  const std::filesystem::path wav = path.string() + ".source.wav";
  WriteWav(wav, tones);
  // WriteWav has closed its stream by now, so lame reads a complete file.
  const std::string command =
      "lame --quiet -b 128 " + ShellQuoted(wav.string()) + " " + ShellQuoted(path.string());
  const bool ok = std::system(command.c_str()) == 0 && std::filesystem::exists(path);
  std::filesystem::remove(wav);
  return ok;
}

std::filesystem::path WriteCdImage(const std::filesystem::path& folder,
                                   const std::vector<ImageTrack>& tracks) {
  const std::filesystem::path bin = folder / "disc.bin";
  const std::filesystem::path cue = folder / "disc.cue";
  std::ofstream image(bin, std::ios::binary);
  std::ostringstream sheet;
  sheet << "FILE \"disc.bin\" BINARY\n";
  std::size_t sector = 0;
  for (std::size_t i = 0; i < tracks.size(); ++i) {
    const ImageTrack& t = tracks[i];
    char number[32];
    std::snprintf(number, sizeof number, "%02zu", i + 1);
    char at[64];
    // Cue times are minutes, seconds and sectors, with 75 sectors to the second and 4500 to the
    // minute: sector 4650 is 01:02:00.
    std::snprintf(at, sizeof at, "%02zu:%02zu:%02zu", sector / 4500, (sector / 75) % 60,
                  sector % 75);
    sheet << "  TRACK " << number << (t.data ? " MODE1/2352\n" : " AUDIO\n") << "    INDEX 01 "
          << at << "\n";
    std::vector<std::int16_t> pcm = TonePcm({t.tone});
    std::size_t bytes = pcm.size() * 2;
    // Rounds up to whole sectors: 441 frames are 1764 bytes and take one sector. The padding keeps
    // the next track at the start its INDEX line names.
    const std::size_t sectors = (bytes + kSectorBytes - 1) / kSectorBytes;
    pcm.resize(sectors * kSectorBytes / 2, 0);
    // For a data track the tone only sets the length; its samples are replaced by a fixed pattern.
    if (t.data) std::fill(pcm.begin(), pcm.end(), 0x5A5A);
    PutSamples(image, pcm);
    sector += sectors;
  }
  std::ofstream(cue) << sheet.str();
  return cue;
}

ScratchFolder::ScratchFolder() {
  std::random_device random;
  path_ = std::filesystem::temp_directory_path() /
          ("nubika-media-" + std::to_string(::getpid()) + "-" + std::to_string(random()));
  std::filesystem::create_directories(path_);
}

ScratchFolder::~ScratchFolder() {
  // The overload with an error code does not throw on a failed removal, which would end the
  // program if it left a destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void UseDiskAudio(const std::filesystem::path& file) {
  ::setenv("SDL_AUDIODRIVER", "disk", 1);
  ::setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
}

std::int64_t Recording::Frames() const {
  std::error_code error;
  const auto size = std::filesystem::file_size(file_, error);
  // A frame is 4 bytes, and a half-written one is not counted. A file that does not exist yet
  // counts as empty, so WaitFrames can start before the driver creates it.
  return error ? 0 : static_cast<std::int64_t>(size / 4);
}

bool Recording::WaitFrames(std::int64_t frames) const {
  // The disk driver writes in real time; a loaded machine may fall far behind.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (Frames() < frames) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

std::vector<std::int16_t> Recording::Left(std::int64_t from, std::int64_t to) const {
  std::ifstream in(file_, std::ios::binary);
  in.seekg(from * 4);
  std::vector<std::int16_t> out;
  // Stops at the end of the file, so the result may be shorter than asked for.
  for (std::int64_t i = from; i < to && in; ++i) {
    unsigned char b[4];
    if (!in.read(reinterpret_cast<char*>(b), 4)) break;
    out.push_back(static_cast<std::int16_t>(b[0] | (b[1] << 8)));
  }
  return out;
}

std::vector<int> TonesHeard(const std::vector<std::int16_t>& left,
                            const std::vector<int>& candidates, std::int64_t windowFrames) {
  std::vector<int> out;
  // A last partial window is ignored: 5000 samples in windows of 2048 give two results.
  for (std::size_t start = 0; start + windowFrames <= left.size(); start += windowFrames) {
    double energy = 0;
    for (std::int64_t i = 0; i < windowFrames; ++i) {
      energy += static_cast<double>(left[start + i]) * left[start + i];
    }
    if (std::sqrt(energy / windowFrames) < 1000) {
      out.push_back(0);
      continue;
    }
    // Goertzel power at each candidate; the strongest one is the tone heard.
    int best = 0;
    // Starting below zero lets the first candidate win even with no power; on a tie the earlier
    // one stays.
    double bestPower = -1;
    for (int hertz : candidates) {
      const double w = 2 * kPi * hertz / kRate;
      const double c = 2 * std::cos(w);
      double s1 = 0, s2 = 0;
      for (std::int64_t i = 0; i < windowFrames; ++i) {
        const double s0 = left[start + i] + c * s1 - s2;
        s2 = s1;
        s1 = s0;
      }
      const double power = s1 * s1 + s2 * s2 - c * s1 * s2;
      if (power > bestPower) {
        bestPower = power;
        best = hertz;
      }
    }
    out.push_back(best);
  }
  return out;
}

std::vector<ToneRun> ToneRuns(const std::vector<int>& tones, std::int64_t windowFrames,
                              int minWindows) {
  std::vector<ToneRun> runs;
  const double window = static_cast<double>(windowFrames) / kRate;
  for (std::size_t i = 0; i < tones.size();) {
    std::size_t j = i;
    while (j < tones.size() && tones[j] == tones[i])
      ++j;
    if (static_cast<int>(j - i) >= minWindows) {
      // The same tone coming back after a dropped run extends the last entry. With minWindows 3,
      // five windows of 440, one of 0 and four of 440 become one run of ten windows.
      if (!runs.empty() && runs.back().hertz == tones[i]) {
        runs.back().seconds = (j * window) - runs.back().startSeconds;
      } else {
        runs.push_back({tones[i], i * window, (j - i) * window});
      }
    }
    i = j;
  }
  return runs;
}

std::string Describe(const std::vector<ToneRun>& runs) {
  std::ostringstream out;
  for (const ToneRun& r : runs) {
    out << r.hertz << "Hz@" << r.startSeconds << "s+" << r.seconds << "s ";
  }
  return out.str();
}

}  // namespace nubika::media::testing
