// The CD drive over libcdio: real drives through the system's device files and .cue/.bin disc
// images through libcdio's image driver. Audio sectors are read through libcdio's CD-DA
// interface, which finds out and undoes a drive's byte order; paranoia's jitter correction is
// not used, because playback must keep pace with the output and cannot re-read at will.
#include <cdio/cdio.h>
#include <cdio/logging.h>
#include <cdio/paranoia/cdda.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <optional>

#include "platform/media/cd_drive.h"

namespace nubika::media {
namespace {

// libcdio reports every oddity of a disc or image on stderr; the answers of the cdaudio device
// already say what matters.
void QuietLog(cdio_log_level_t, const char*) {}

void SilenceLibcdio() {
  static std::once_flag once;
  std::call_once(once, [] { cdio_log_set_handler(QuietLog); });
}

bool EndsWithCue(const std::string& path) {
  if (path.size() < 4) return false;
  std::string tail = path.substr(path.size() - 4);
  for (char& c : tail)
    c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  return tail == ".cue";
}

class CdioDrive final : public CdDrive {
 public:
  CdioDrive(std::string name, bool image, CdIo_t* cdio)
      : name_(std::move(name)), image_(image), cdio_(cdio) {}
  ~CdioDrive() override { Close(); }
  CdioDrive(const CdioDrive&) = delete;
  CdioDrive& operator=(const CdioDrive&) = delete;

  Result<CdToc> ReadToc() override {
    // A slow read of a real drive holds the handle; the table cannot have changed meanwhile
    // without that read failing, so the UI thread takes the table it has instead of waiting.
    std::unique_lock lock(mutex_, std::try_to_lock);
    if (!lock.owns_lock()) {
      if (cached_) return *cached_;
      lock.lock();
    }
    Result<CdToc> toc = ReadTocLocked();
    if (toc.ok()) {
      cached_ = toc.value();
    } else {
      cached_.reset();
    }
    return toc;
  }

 private:
  Result<CdToc> ReadTocLocked() {
    // libcdio keeps the table it read first; a changed disc needs a fresh handle.
    if (!image_ && cdio_ != nullptr && cdio_get_media_changed(cdio_) > 0) Close();
    if (cdio_ == nullptr) {
      cdio_ = cdio_open(name_.c_str(), DRIVER_DEVICE);
      if (cdio_ == nullptr) return Error{ErrorCode::NotFound, "the CD drive cannot be opened"};
    }
    const track_t first = cdio_get_first_track_num(cdio_);
    const track_t count = cdio_get_num_tracks(cdio_);
    if (first == CDIO_INVALID_TRACK || count == CDIO_INVALID_TRACK || count == 0) {
      return Error{ErrorCode::NotFound, "no disc in the drive"};
    }
    CdToc toc;
    for (int i = 0; i < count; ++i) {
      const auto number = static_cast<track_t>(first + i);
      const lsn_t lsn = cdio_get_track_lsn(cdio_, number);
      if (lsn == CDIO_INVALID_LSN) return Error{ErrorCode::Malformed, "unreadable track table"};
      toc.tracks.push_back({number, static_cast<std::int32_t>(lsn),
                            cdio_get_track_format(cdio_, number) == TRACK_FORMAT_AUDIO});
    }
    const lsn_t leadout = cdio_get_track_lsn(cdio_, CDIO_CDROM_LEADOUT_TRACK);
    if (leadout == CDIO_INVALID_LSN || leadout <= toc.tracks.back().startLsn) {
      return Error{ErrorCode::Malformed, "unreadable track table"};
    }
    toc.leadoutLsn = static_cast<std::int32_t>(leadout);
    return toc;
  }

 public:
  Status ReadAudio(std::int32_t lsn, std::int32_t sectors, std::span<std::int16_t> out) override {
    if (sectors <= 0 || out.size() < static_cast<std::size_t>(sectors) * kCdSamplesPerSector) {
      return Error{ErrorCode::InvalidArgument, "audio read outside its buffer"};
    }
    std::lock_guard lock(mutex_);
    if (cdio_ == nullptr) return Error{ErrorCode::IoError, "the CD drive is closed"};
    if (cdda_ == nullptr && !cdda_failed_) {
      cdda_ = cdio_cddap_identify_cdio(cdio_, CDDA_MESSAGE_FORGETIT, nullptr);
      if (cdda_ != nullptr && cdio_cddap_open(cdda_) != 0) {
        cdio_cddap_close_no_free_cdio(cdda_);
        cdda_ = nullptr;
      }
      cdda_failed_ = cdda_ == nullptr;
    }
    std::int16_t* at = out.data();
    while (sectors > 0) {
      if (cdda_ != nullptr) {
        const long step = std::min<long>(sectors, std::max<long>(1, cdda_->nsectors));
        const long got = cdio_cddap_read(cdda_, at, lsn, step);
        if (got <= 0) return Error{ErrorCode::IoError, "the disc cannot be read"};
        lsn += static_cast<std::int32_t>(got);
        sectors -= static_cast<std::int32_t>(got);
        at += got * kCdSamplesPerSector;
      } else {
        // Without the CD-DA interface the sectors come as the disc stores them: little-endian.
        if (cdio_read_audio_sectors(cdio_, at, lsn, static_cast<std::uint32_t>(sectors)) !=
            DRIVER_OP_SUCCESS) {
          return Error{ErrorCode::IoError, "the disc cannot be read"};
        }
        for (std::int32_t i = 0; i < sectors * kCdSamplesPerSector; ++i) {
          const auto u = static_cast<std::uint16_t>(at[i]);
          const auto* b = reinterpret_cast<const unsigned char*>(&u);
          at[i] = static_cast<std::int16_t>(b[0] | (b[1] << 8));
        }
        sectors = 0;
      }
    }
    return {};
  }

 private:
  void Close() {
    if (cdda_ != nullptr) cdio_cddap_close_no_free_cdio(cdda_);
    cdda_ = nullptr;
    cdda_failed_ = false;
    if (cdio_ != nullptr) cdio_destroy(cdio_);
    cdio_ = nullptr;
  }

  std::mutex mutex_;
  std::string name_;
  bool image_ = false;
  CdIo_t* cdio_ = nullptr;
  cdrom_drive_t* cdda_ = nullptr;
  bool cdda_failed_ = false;
  std::optional<CdToc> cached_;  // the last table read
};

}  // namespace

Result<std::unique_ptr<CdDrive>> OpenCdDrive(const std::string& deviceOrCue) {
  SilenceLibcdio();
  if (EndsWithCue(deviceOrCue)) {
    CdIo_t* cdio = cdio_open_cue(deviceOrCue.c_str());
    if (cdio == nullptr) return Error{ErrorCode::NotFound, "the disc image cannot be opened"};
    return std::unique_ptr<CdDrive>(std::make_unique<CdioDrive>(deviceOrCue, true, cdio));
  }
  // A drive without a disc may refuse to open; it is still a drive, so it opens again on the
  // next look at its table of contents.
  if (deviceOrCue.empty()) return Error{ErrorCode::NotFound, "no CD drive"};
  CdIo_t* cdio = cdio_open(deviceOrCue.c_str(), DRIVER_DEVICE);
  if (cdio == nullptr && !cdio_is_device(deviceOrCue.c_str(), DRIVER_DEVICE)) {
    return Error{ErrorCode::NotFound, "no CD drive"};
  }
  return std::unique_ptr<CdDrive>(std::make_unique<CdioDrive>(deviceOrCue, false, cdio));
}

Result<std::unique_ptr<CdDrive>> OpenSystemCdDrive() {
  SilenceLibcdio();
  if (const char* named = std::getenv("NUBIKA_CDROM"); named != nullptr && *named != '\0') {
    return OpenCdDrive(named);
  }
  char* device = cdio_get_default_device(nullptr);
  if (device == nullptr) return Error{ErrorCode::NotFound, "no CD drive"};
  std::string name = device;
  cdio_free(device);
  return OpenCdDrive(name);
}

}  // namespace nubika::media
