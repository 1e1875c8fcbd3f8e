// An audio output and a CD drive without hardware, for tests of the media interpreter. The test
// plays the audio thread itself: Pull() mixes what the attached sources give.
#pragma once

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/media/audio_output.h"
#include "platform/media/cd_drive.h"

namespace nubika::media::testing {

class FakeOutput final : public AudioOutput {
 public:
  bool available = true;
  std::vector<std::string> existingFiles;  // what OpenMusic and PlaySoundFile can open
  std::vector<std::string> openedMusic;
  std::vector<std::pair<std::string, SoundRepeat>> soundsPlayed;
  bool soundPlaying = false;
  int soundStops = 0;

  // Mixes `frames` frames of all attached sources into silence.
  std::vector<std::int16_t> Pull(std::size_t frames) {
    std::vector<std::int16_t> mix(frames * kMixChannels, 0);
    std::lock_guard lock(mutex_);
    for (PcmSource* s : sources_)
      s->MixInto(mix);
    return mix;
  }
  std::size_t Attached() {
    std::lock_guard lock(mutex_);
    return sources_.size();
  }

  bool Open() override { return available; }
  std::uint32_t DeviceCount() override { return available ? 1 : 0; }

  Result<std::unique_ptr<MusicStream>> OpenMusic(const std::string& path) override {
    openedMusic.push_back(path);
    if (!Exists(path)) return Error{ErrorCode::NotFound, "no such file"};
    return std::unique_ptr<MusicStream>(std::make_unique<Stream>(*this));
  }
  Status PlaySoundFile(const std::string& path, SoundRepeat repeat) override {
    if (!available) return Error{ErrorCode::IoError, "no output"};
    if (!Exists(path)) return Error{ErrorCode::NotFound, "no such file"};
    soundsPlayed.emplace_back(path, repeat);
    soundPlaying = repeat == SoundRepeat::Loop;
    return {};
  }
  void StopSound() override {
    soundPlaying = false;
    ++soundStops;
  }
  bool SoundPlaying() override { return soundPlaying; }
  Status AttachSource(PcmSource& source) override {
    if (!available) return Error{ErrorCode::IoError, "no output"};
    std::lock_guard lock(mutex_);
    sources_.push_back(&source);
    return {};
  }
  void DetachSource(PcmSource& source) override {
    std::lock_guard lock(mutex_);
    std::erase(sources_, &source);
  }

  // The music channel: one stream plays at a time; the test ends it with musicEnded.
  const void* playingStream = nullptr;
  double startedAt = -1;

 private:
  struct Stream final : MusicStream {
    explicit Stream(FakeOutput& o) : output(o) {}
    ~Stream() override { Stop(); }
    Status Play(double start) override {
      output.playingStream = this;
      output.startedAt = start;
      return {};
    }
    void Stop() override {
      if (output.playingStream == this) output.playingStream = nullptr;
    }
    bool Playing() override { return output.playingStream == this; }
    std::optional<double> PositionSeconds() override { return 1.5; }
    std::optional<double> LengthSeconds() override { return 180.0; }
    FakeOutput& output;
  };

  bool Exists(const std::string& path) const {
    return std::find(existingFiles.begin(), existingFiles.end(), path) != existingFiles.end();
  }

  std::mutex mutex_;
  std::vector<PcmSource*> sources_;
};

// Every sample of sector `lsn` holds lsn + 1, so a mix tells which sectors were heard.
// Sectors from `unreadableFrom` on cannot be read. The disc can be changed while it plays.
class FakeDrive final : public CdDrive {
 public:
  explicit FakeDrive(std::optional<CdToc> toc, std::int32_t unreadableFrom = 1 << 30)
      : toc_(std::move(toc)), unreadableFrom_(unreadableFrom) {}
  void ChangeDisc(std::optional<CdToc> toc) {
    std::lock_guard lock(mutex_);
    toc_ = std::move(toc);
  }
  Result<CdToc> ReadToc() override {
    std::lock_guard lock(mutex_);
    if (!toc_) return Error{ErrorCode::NotFound, "no disc"};
    return *toc_;
  }
  Status ReadAudio(std::int32_t lsn, std::int32_t sectors, std::span<std::int16_t> out) override {
    if (lsn + sectors > unreadableFrom_) return Error{ErrorCode::IoError, "unreadable"};
    for (std::int32_t s = 0; s < sectors; ++s) {
      std::fill_n(out.begin() + s * kCdSamplesPerSector, kCdSamplesPerSector,
                  static_cast<std::int16_t>(lsn + s + 1));
    }
    return {};
  }

 private:
  std::mutex mutex_;
  std::optional<CdToc> toc_;
  std::int32_t unreadableFrom_;
};

}  // namespace nubika::media::testing
