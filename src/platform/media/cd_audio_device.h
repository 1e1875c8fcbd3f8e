// The "cdaudio" device: plays the audio tracks of the disc in the CD drive through the audio
// output, and answers where it is.
//
//   play cdaudio [from P] [to Q]     plays from P (else from where it stands; from the first
//                                    audio track once the disc has played to its end) up to Q
//                                    (else to the end of the disc); data tracks are skipped
//   stop cdaudio                     stops; the position stays where playback was
//   status cdaudio mode              "playing", "stopped", or "not ready" without an audio disc
//   status cdaudio current track     the track now playing (or where the device stands)
//   status cdaudio number of tracks
//   status cdaudio position [track N]
//   status cdaudio length [track N]
//   status cdaudio media present     "true" or "false"
//   status cdaudio time format       "msf", "tmsf" or "milliseconds"
//   set cdaudio time format msf|tmsf|milliseconds
//
// Positions are what is really heard: the sector the output is mixing, not the one read last.
// Sectors are read ahead by a worker thread into a short queue; the audio thread takes them
// from it. The worker and the audio thread share nothing with the UI thread but that queue and
// the played position, both under one mutex.
#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/media/audio_output.h"
#include "platform/media/cd_drive.h"
#include "platform/media/cd_time.h"
#include "platform/media/media_device.h"

namespace nubika::media {

class CdAudioDevice final : public MediaDevice {
 public:
  CdAudioDevice(std::unique_ptr<CdDrive> drive, AudioOutput& output);
  ~CdAudioDevice() override;
  CdAudioDevice(const CdAudioDevice&) = delete;
  CdAudioDevice& operator=(const CdAudioDevice&) = delete;

  std::uint32_t Execute(std::string_view verb, std::span<const CommandWord> args,
                        std::string& answer) override;

 private:
  struct SectorRange {
    std::int32_t from = 0;
    std::int32_t to = 0;  // exclusive
  };

  // Reads sectors ahead on a worker and hands them to the audio thread.
  class Streamer final : public PcmSource {
   public:
    explicit Streamer(CdDrive& drive) : drive_(drive) {}
    ~Streamer() override { Stop(); }
    void Start(std::vector<SectorRange> ranges);
    void Stop();
    bool Playing();
    std::int32_t PlayedLsn();
    void SetPosition(std::int32_t lsn);
    void MixInto(std::span<std::int16_t> interleaved) override;

   private:
    struct Chunk {
      std::int32_t lsn = 0;
      std::int32_t sectors = 0;
      std::vector<std::int16_t> samples;
    };
    void Run(std::vector<SectorRange> ranges);

    CdDrive& drive_;
    std::mutex mutex_;
    std::condition_variable space_;
    std::deque<Chunk> queue_;
    std::size_t consumed_ = 0;  // samples of queue_.front() already mixed
    std::int32_t position_ = 0;
    bool active_ = false;       // a play was started and not stopped
    bool readingDone_ = false;  // the worker has queued its last chunk (or failed)
    bool stopping_ = false;
    std::thread worker_;
  };

  std::uint32_t RequireDisc();
  std::uint32_t RequireAudio();
  std::uint32_t Play(std::span<const CommandWord> args);
  std::uint32_t Status(std::span<const CommandWord> args, std::string& answer);
  std::uint32_t Set(std::span<const CommandWord> args);
  std::uint32_t TrackIndex(const CommandWord& word, std::size_t& index) const;
  void StopPlaying();

  std::unique_ptr<CdDrive> drive_;
  AudioOutput& output_;
  Streamer streamer_;
  bool attached_ = false;
  std::optional<CdToc> toc_;
  std::uint32_t discError_ = 0;  // why toc_ is empty
  CdTimeFormat format_ = CdTimeFormat::Msf;
};

}  // namespace nubika::media
