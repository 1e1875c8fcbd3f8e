// What the media interpreter needs from an audio back end: one output that mixes a streamed file
// (the music channel), one sound at a time (the sound channel) and raw PCM sources (the CD player).
//
// The SDL_mixer back end lives in platform/sdl/audio; tests may provide their own. Every call is
// made on the UI thread, except PcmSource::MixInto, which the back end calls on its audio thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "platform/result.h"

namespace nubika::media {

// The mix format: 44100 frames per second, two channels, signed 16-bit samples in host order,
// left and right interleaved. This is also the format of CD audio.
inline constexpr int kMixRate = 44100;
inline constexpr int kMixChannels = 2;

// A stream of PCM that the output adds to its mix.
class PcmSource {
 public:
  virtual ~PcmSource() = default;
  // Called on the audio thread with the mix so far; adds this source's next frames into it,
  // saturating at the sample limits. Must not block for long: the output waits for it.
  virtual void MixInto(std::span<std::int16_t> interleaved) = 0;
};

// A music file opened for playing on the output's music channel. Only one file plays there at a
// time: playing one stops whichever other file played. A stream must not outlive its output.
class MusicStream {
 public:
  virtual ~MusicStream() = default;
  virtual Status Play(double startSeconds) = 0;
  virtual void Stop() = 0;
  // True while this file is what the music channel plays and it has not reached its end.
  virtual bool Playing() = 0;
  virtual std::optional<double> PositionSeconds() = 0;  // nullopt when the decoder cannot tell
  virtual std::optional<double> LengthSeconds() = 0;
};

enum class SoundRepeat { Once, Loop };

class AudioOutput {
 public:
  virtual ~AudioOutput() = default;

  // Opens the output on first use. False when no audio output can be opened; the answer is then
  // kept for the life of the output.
  virtual bool Open() = 0;
  // The number of outputs the system offers; 0 when none can be opened.
  virtual std::uint32_t DeviceCount() = 0;

  virtual Result<std::unique_ptr<MusicStream>> OpenMusic(const std::string& path) = 0;

  // Plays one sound file on the sound channel, replacing the sound that played there.
  virtual Status PlaySoundFile(const std::string& path, SoundRepeat repeat) = 0;
  virtual void StopSound() = 0;
  virtual bool SoundPlaying() = 0;

  // Adds `source` to the mix until it is detached. After DetachSource returns, the output no
  // longer calls the source and is not inside one of its calls.
  virtual Status AttachSource(PcmSource& source) = 0;
  virtual void DetachSource(PcmSource& source) = 0;
};

}  // namespace nubika::media
