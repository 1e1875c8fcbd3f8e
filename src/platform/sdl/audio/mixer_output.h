// The audio output over SDL2_mixer, and the system's media services built on it.
//
// Implements: the music channel (one streamed file at a time: MP3, WAV and whatever else
// SDL_mixer decodes), the sound channel (one sound, once or looping), PCM sources mixed in after
// everything else (the CD player), the count of output devices. The output opens at the first
// use, in the mix format of platform/media/audio_output.h; SDL converts to the device's format.
// SDL_AUDIODRIVER chooses the driver as usual ("disk" writes the mix into SDL_DISKAUDIOFILE).
// Does not implement: choosing among several devices, volume, pausing.
#pragma once

#include <memory>

#include "platform/media/audio_output.h"
#include "platform/media/media_port.h"

namespace nubika::sdl::audio {

// A fresh output; nothing is opened before its first use.
std::unique_ptr<media::AudioOutput> CreateMixerOutput();

// The media services of this process: the media interpreter over a mixer output and the CD drive
// of media::OpenSystemCdDrive (NUBIKA_CDROM or the default drive). Stops everything it plays
// and closes the output when destroyed.
std::unique_ptr<media::MediaPort> CreateSystemMedia();

}  // namespace nubika::sdl::audio
