/*
 * Plays music files, a single sound and PCM sources through one SDL_mixer device, and puts the
 * media interpreter on top of it. The device is opened on first use by Open, which remembers
 * failure as well as success. Music objects share one music channel: the output keeps a pointer to
 * the file last started, and a music object stops the channel only while that pointer is its own.
 * PostMix reaches the PCM sources from SDL's audio thread, so a mutex guards their list. A music
 * object refers back to its output and must be destroyed before it.
 */
#include "platform/sdl/audio/mixer_output.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <mutex>
#include <vector>

#include "platform/media/media_system.h"

namespace nubika::sdl::audio {
namespace {

// Frames per mixing pass: about 46 ms, short enough for a prompt stop and long enough not to
// starve on a busy machine.
constexpr int kChunkFrames = 2048;
constexpr int kSoundChannel = 0;

class MixerOutput;

class MixerMusic final : public media::MusicStream {
 public:
  MixerMusic(MixerOutput& output, Mix_Music* music) : output_(output), music_(music) {}
  ~MixerMusic() override;
  MixerMusic(const MixerMusic&) = delete;
  MixerMusic& operator=(const MixerMusic&) = delete;

  Status Play(double startSeconds) override;
  void Stop() override;
  bool Playing() override;
  // SDL_mixer answers -1 where the decoder cannot tell, which becomes an empty optional; 0 is a
  // real position. LengthSeconds treats its answer the same way.
  std::optional<double> PositionSeconds() override {
    const double at = Mix_GetMusicPosition(music_);
    return at < 0 ? std::nullopt : std::optional<double>(at);
  }
  std::optional<double> LengthSeconds() override {
    const double length = Mix_MusicDuration(music_);
    return length < 0 ? std::nullopt : std::optional<double>(length);
  }

 private:
  MixerOutput& output_;
  Mix_Music* music_;
};

class MixerOutput final : public media::AudioOutput {
 public:
  MixerOutput() = default;
  ~MixerOutput() override { Close(); }
  MixerOutput(const MixerOutput&) = delete;
  MixerOutput& operator=(const MixerOutput&) = delete;

  // One attempt only: after a failure the state stays Failed and later calls return false without
  // touching SDL again.
  bool Open() override {
    if (state_ == State::Unopened) state_ = TryOpen() ? State::Open : State::Failed;
    return state_ == State::Open;
  }

  std::uint32_t DeviceCount() override {
    if (!Open()) return 0;
    // Drivers that cannot list their devices (and the disk driver) still have the one opened.
    return static_cast<std::uint32_t>(std::max(1, SDL_GetNumAudioDevices(0)));
  }

  Result<std::unique_ptr<media::MusicStream>> OpenMusic(const std::string& path) override {
    if (!Open()) return Error{ErrorCode::IoError, "no audio output"};
    Mix_Music* music = Mix_LoadMUS(path.c_str());
    if (music == nullptr) return Error{ErrorCode::NotFound, "the music file cannot be opened"};
    return std::unique_ptr<media::MusicStream>(std::make_unique<MixerMusic>(*this, music));
  }

  // The new file is loaded before the old sound is stopped, so a file that cannot be opened leaves
  // the current sound playing.
  Status PlaySoundFile(const std::string& path, media::SoundRepeat repeat) override {
    if (!Open()) return Error{ErrorCode::IoError, "no audio output"};
    Mix_Chunk* chunk = Mix_LoadWAV(path.c_str());
    if (chunk == nullptr) return Error{ErrorCode::NotFound, "the sound file cannot be opened"};
    StopSound();
    sound_ = chunk;
    // The loop count is the number of repeats after the first pass: 0 plays once, -1 repeats until
    // halted.
    if (Mix_PlayChannel(kSoundChannel, sound_, repeat == media::SoundRepeat::Loop ? -1 : 0) < 0) {
      StopSound();
      return Error{ErrorCode::IoError, "the sound cannot be played"};
    }
    return {};
  }

  // The channel is halted before its chunk is freed, since the mixer reads the samples from the
  // chunk while playing. Calling this with no sound loaded is harmless.
  void StopSound() override {
    if (state_ != State::Open) return;
    Mix_HaltChannel(kSoundChannel);
    if (sound_ != nullptr) Mix_FreeChunk(sound_);
    sound_ = nullptr;
  }

  bool SoundPlaying() override { return state_ == State::Open && Mix_Playing(kSoundChannel) != 0; }

  // Attaching a source twice keeps one entry, so it is not mixed twice in a pass. The pointer is
  // not owned: the source must be detached before it is destroyed.
  Status AttachSource(media::PcmSource& source) override {
    if (!Open()) return Error{ErrorCode::IoError, "no audio output"};
    std::lock_guard lock(sourcesMutex_);
    if (std::find(sources_.begin(), sources_.end(), &source) == sources_.end()) {
      sources_.push_back(&source);
    }
    return {};
  }

  void DetachSource(media::PcmSource& source) override {
    // Taking the lock waits for a mixing pass that is inside the source.
    std::lock_guard lock(sourcesMutex_);
    std::erase(sources_, &source);
  }

  Mix_Music*& currentMusic() { return currentMusic_; }

 private:
  enum class State { Unopened, Open, Failed };

  bool TryOpen() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    Mix_Init(MIX_INIT_MP3);
    if (Mix_OpenAudioDevice(media::kMixRate, AUDIO_S16SYS, media::kMixChannels, kChunkFrames,
                            nullptr, 0) != 0) {
      Mix_Quit();
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      return false;
    }
    int rate = 0, channels = 0;
    Uint16 format = 0;
    // PostMix reinterprets the mixed bytes as 16-bit samples, so a device that came up in another
    // format is closed again and counts as a failure.
    if (Mix_QuerySpec(&rate, &format, &channels) == 0 || rate != media::kMixRate ||
        format != AUDIO_S16SYS || channels != media::kMixChannels) {
      CloseMixer();
      return false;
    }
    Mix_AllocateChannels(1);
    Mix_SetPostMix(&MixerOutput::PostMix, this);
    return true;
  }

  // The span counts single samples, not frames: 8192 bytes give 4096 samples. The mutex is held
  // during MixInto, so a source must not attach or detach from there; the lock is not recursive.
  static void PostMix(void* self, Uint8* stream, int length) {
    auto& output = *static_cast<MixerOutput*>(self);
    std::lock_guard lock(output.sourcesMutex_);
    // The mix is S16 in host order, so the byte buffer is a sample buffer.
    std::span<std::int16_t> samples(reinterpret_cast<std::int16_t*>(stream),
                                    static_cast<std::size_t>(length) / sizeof(std::int16_t));
    for (media::PcmSource* source : output.sources_)
      source->MixInto(samples);
  }

  void CloseMixer() {
    Mix_CloseAudio();
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }

  // The callback goes first, so no mixing pass enters this object during the teardown. The state
  // changes last, because StopSound returns early unless it is Open and would leave the chunk
  // unfreed.
  void Close() {
    if (state_ != State::Open) return;
    Mix_SetPostMix(nullptr, nullptr);
    Mix_HaltMusic();
    StopSound();
    CloseMixer();
    state_ = State::Unopened;
  }

  State state_ = State::Unopened;
  Mix_Chunk* sound_ = nullptr;
  Mix_Music* currentMusic_ = nullptr;  // the file the music channel was last given
  std::mutex sourcesMutex_;
  std::vector<media::PcmSource*> sources_;
};

// Stop also clears the output's pointer, so a file loaded later at the same address is not
// mistaken for this one.
MixerMusic::~MixerMusic() {
  Stop();
  Mix_FreeMusic(music_);
}

Status MixerMusic::Play(double startSeconds) {
  // Started at its position in one step, so nothing of the file's beginning is heard first.
  if (Mix_FadeInMusicPos(music_, 0, 0, startSeconds) != 0) {
    return Error{ErrorCode::IoError, "the file cannot be played from there"};
  }
  output_.currentMusic() = music_;
  return {};
}

// If file A was started and then file B, stopping A does nothing and B plays on.
void MixerMusic::Stop() {
  if (output_.currentMusic() != music_) return;
  Mix_HaltMusic();
  output_.currentMusic() = nullptr;
}

// The pointer stays set when a file ends by itself, so the mixer is asked as well.
bool MixerMusic::Playing() {
  return output_.currentMusic() == music_ && Mix_PlayingMusic() != 0;
}

// The output outlives the interpreter, which stops and frees its files first.
class SystemMedia final : public media::MediaPort {
 public:
  SystemMedia()
      : output_(CreateMixerOutput()), media_(*output_, [] { return media::OpenSystemCdDrive(); }) {}

  std::uint32_t SendString(std::string_view command, std::span<char> answer) override {
    return media_.SendString(command, answer);
  }
  bool GetErrorString(std::uint32_t code, std::span<char> text) override {
    return media_.GetErrorString(code, text);
  }
  bool PlaySound(const char* name, std::uint32_t flags) override {
    return media_.PlaySound(name, flags);
  }
  std::uint32_t WaveOutDeviceCount() override { return media_.WaveOutDeviceCount(); }

 private:
  // Declared before media_ because members are built in this order and media_ is given a reference
  // to the output.
  std::unique_ptr<media::AudioOutput> output_;
  media::MediaSystem media_;
};

}  // namespace

std::unique_ptr<media::AudioOutput> CreateMixerOutput() {
  return std::make_unique<MixerOutput>();
}

std::unique_ptr<media::MediaPort> CreateSystemMedia() {
  return std::make_unique<SystemMedia>();
}

}  // namespace nubika::sdl::audio
