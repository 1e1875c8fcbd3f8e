// An audio-CD drive as the cdaudio device sees it: the table of contents of the disc in it, and
// its audio sectors.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/result.h"

namespace nubika::media {

// One sector of CD audio: 1/75 s, 588 stereo frames of 16-bit samples.
inline constexpr std::int32_t kCdFramesPerSector = 588;
inline constexpr std::int32_t kCdSamplesPerSector = kCdFramesPerSector * 2;
inline constexpr std::int32_t kCdSectorsPerSecond = 75;

struct CdTrack {
  int number = 0;
  std::int32_t startLsn = 0;  // logical sector number of the track's first sector (INDEX 01)
  bool audio = false;         // false for a data track
};

struct CdToc {
  std::vector<CdTrack> tracks;  // in disc order, numbers rising by one
  std::int32_t leadoutLsn = 0;  // the sector after the last track

  bool operator==(const CdToc&) const = default;
};

inline bool operator==(const CdTrack& a, const CdTrack& b) {
  return a.number == b.number && a.startLsn == b.startLsn && a.audio == b.audio;
}

class CdDrive {
 public:
  virtual ~CdDrive() = default;
  // The table of contents of the disc now in the drive; an error with ErrorCode::NotFound when
  // the drive holds no disc. May be called while another thread reads audio.
  virtual Result<CdToc> ReadToc() = 0;
  // Reads `sectors` audio sectors from `lsn` into `out` (kCdSamplesPerSector samples each, host
  // byte order). Called from the player's worker thread.
  virtual Status ReadAudio(std::int32_t lsn, std::int32_t sectors, std::span<std::int16_t> out) = 0;
};

// Opens the drive the cdaudio device plays; an error with ErrorCode::NotFound when there is none.
using CdDriveOpener = std::function<Result<std::unique_ptr<CdDrive>>()>;

// The drive named by the environment variable NUBIKA_CDROM (a drive's device file, or a .cue
// disc image), else the system's default CD drive, read through libcdio.
Result<std::unique_ptr<CdDrive>> OpenSystemCdDrive();

// The same for a given device file or .cue image.
Result<std::unique_ptr<CdDrive>> OpenCdDrive(const std::string& deviceOrCue);

}  // namespace nubika::media
