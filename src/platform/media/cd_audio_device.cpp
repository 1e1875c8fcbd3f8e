/*
 * Carries out the play, stop, status and set commands and streams the chosen sectors into the
 * output's mix. Commands that need the disc first read its table of contents again through
 * RequireDisc, so a swapped or removed disc is noticed at the next such command and ends the play.
 * Play turns its positions into audio-only sector ranges and hands them to the Streamer. There a
 * worker thread reads chunks into a bounded queue, and the audio thread drains it in MixInto and
 * moves the played position. The mutex guards queue, position and flags, and is never held during
 * a disc read.
 */
#include "platform/media/cd_audio_device.h"

#include <algorithm>
#include <limits>

#include "platform/media/media_errors.h"

namespace nubika::media {
namespace {

// A fifth of a second per read keeps the queue fine-grained; eight of them are read ahead.
constexpr std::int32_t kChunkSectors = 15;
// At 15 of 75 sectors per second a chunk lasts 0.2 s, so a full queue covers 1.6 s of slow reading
// before the sound breaks off.
constexpr std::size_t kQueuedChunks = 8;
// Unreadable chunks in a row that are skipped as silence (a second and a half).
constexpr int kSkippedUnreadableChunks = 7;

// A quoted word is never a keyword, so a value that happens to read like one can be passed in
// quotes.
bool IsKeyword(const CommandWord& word, std::string_view keyword) {
  return !word.quoted && SameWord(word.text, keyword);
}

// The size test comes first: it makes the match exact and keeps args[i++] inside the span.
bool Matches(std::span<const CommandWord> args, std::initializer_list<std::string_view> words) {
  if (args.size() != words.size()) return false;
  std::size_t i = 0;
  for (std::string_view w : words) {
    if (!IsKeyword(args[i++], w)) return false;
  }
  return true;
}

// The sum is clamped in 32 bits before narrowing: 30000 + 10000 gives 32767 instead of wrapping to
// a negative sample, which would be heard as a loud click.
std::int16_t Saturate(std::int32_t v) {
  return static_cast<std::int16_t>(std::clamp<std::int32_t>(
      v, std::numeric_limits<std::int16_t>::min(), std::numeric_limits<std::int16_t>::max()));
}

}  // namespace

// --- Streamer ---------------------------------------------------------------------------------

void CdAudioDevice::Streamer::Start(std::vector<SectorRange> ranges) {
  // Stop joins the previous worker first; assigning to a std::thread that is still joinable would
  // terminate the program. `ranges` must not be empty, because front() supplies the starting
  // position, and Play guarantees that.
  Stop();
  std::lock_guard lock(mutex_);
  position_ = ranges.front().from;
  active_ = true;
  readingDone_ = false;
  worker_ = std::thread([this, ranges = std::move(ranges)]() mutable { Run(std::move(ranges)); });
}

void CdAudioDevice::Streamer::Stop() {
  {
    // The flag is set under the mutex so the worker cannot test its wait condition, miss the
    // change and then sleep through the notification.
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  space_.notify_all();
  // The join happens with the mutex released, since the worker needs it to wake up and leave. Only
  // after the join are queue and flags reset, so no late chunk can land in the emptied queue.
  // position_ is kept, which lets a later play resume from there. Calling this with no worker
  // running is harmless.
  if (worker_.joinable()) worker_.join();
  std::lock_guard lock(mutex_);
  queue_.clear();
  consumed_ = 0;
  active_ = false;
  stopping_ = false;
}

bool CdAudioDevice::Streamer::Playing() {
  std::lock_guard lock(mutex_);
  // Still true after the last read while queued chunks wait to be heard, and already true between
  // Start and the first chunk, so a slow first read does not look like a stop.
  return active_ && !(readingDone_ && queue_.empty());
}

std::int32_t CdAudioDevice::Streamer::PlayedLsn() {
  std::lock_guard lock(mutex_);
  return position_;
}

void CdAudioDevice::Streamer::SetPosition(std::int32_t lsn) {
  std::lock_guard lock(mutex_);
  position_ = lsn;
}

void CdAudioDevice::Streamer::Run(std::vector<SectorRange> ranges) {
  // Counts failures in a row, and carries on from one range to the next; a single good read sets
  // it back to 0.
  int failedReads = 0;
  for (const SectorRange& range : ranges) {
    for (std::int32_t lsn = range.from; lsn < range.to;) {
      Chunk chunk;
      chunk.lsn = lsn;
      // The last chunk of a range is cut short: with 40 sectors left the chunks are 15, 15 and 10,
      // so nothing past the exclusive end is read.
      chunk.sectors = std::min(kChunkSectors, range.to - lsn);
      chunk.samples.resize(static_cast<std::size_t>(chunk.sectors) * kCdSamplesPerSector);
      // A scratch is heard as a short silence, as on a player; a disc that stays unreadable
      // ends the play where the readable part ended.
      if (drive_.ReadAudio(lsn, chunk.sectors, chunk.samples).ok()) {
        failedReads = 0;
      } else {
        std::fill(chunk.samples.begin(), chunk.samples.end(), std::int16_t{0});
        if (++failedReads > kSkippedUnreadableChunks) {
          std::lock_guard lock(mutex_);
          readingDone_ = true;
          return;
        }
      }
      std::unique_lock lock(mutex_);
      // The finished chunk waits here for room, so up to eight chunks are queued and one more is
      // in hand. stopping_ is part of the condition because after a stop nobody may be draining
      // the queue.
      space_.wait(lock, [this] { return stopping_ || queue_.size() < kQueuedChunks; });
      if (stopping_) return;
      // lsn advances only once the chunk is sure to be queued, so the queue holds consecutive
      // sectors within a range.
      lsn += chunk.sectors;
      queue_.push_back(std::move(chunk));
    }
  }
  std::lock_guard lock(mutex_);
  readingDone_ = true;
}

void CdAudioDevice::Streamer::MixInto(std::span<std::int16_t> interleaved) {
  bool freed = false;
  {
    std::lock_guard lock(mutex_);
    if (!active_) return;
    std::size_t at = 0;
    // One buffer may span several chunks, and a chunk several buffers; consumed_ remembers the
    // place between calls. If the queue runs dry, the rest of the buffer keeps the mix it came
    // with, and this source adds silence instead of waiting.
    while (at < interleaved.size() && !queue_.empty()) {
      Chunk& front = queue_.front();
      const std::size_t take = std::min(interleaved.size() - at, front.samples.size() - consumed_);
      for (std::size_t i = 0; i < take; ++i) {
        interleaved[at + i] =
            Saturate(static_cast<std::int32_t>(interleaved[at + i]) + front.samples[consumed_ + i]);
      }
      at += take;
      consumed_ += take;
      // Whole sectors mixed so far: with a chunk at 1000 and 2400 samples consumed, 2400 / 1176
      // gives 2, so the position is 1002.
      position_ = front.lsn + static_cast<std::int32_t>(consumed_ / kCdSamplesPerSector);
      if (consumed_ == front.samples.size()) {
        position_ = front.lsn + front.sectors;
        queue_.pop_front();
        consumed_ = 0;
        freed = true;
      }
    }
  }
  // Notified after the mutex is released, so the woken worker does not block on it at once. The
  // worker is the only waiter, so one notification is enough.
  if (freed) space_.notify_one();
}

// --- CdAudioDevice ----------------------------------------------------------------------------

CdAudioDevice::CdAudioDevice(std::unique_ptr<CdDrive> drive, AudioOutput& output)
    : drive_(std::move(drive)), output_(output), streamer_(*drive_) {
  // The result is ignored on purpose: an empty drive does not prevent construction, and later
  // commands try again. With a disc present this sets the starting position to its first track.
  RequireDisc();
}

CdAudioDevice::~CdAudioDevice() {
  // The output must let go of the streamer before the members are destroyed, or the audio thread
  // could call into a dead object.
  StopPlaying();
}

void CdAudioDevice::StopPlaying() {
  // Out of the mix first, so the audio thread is done with the streamer before it is reset.
  if (attached_) output_.DetachSource(streamer_);
  attached_ = false;
  streamer_.Stop();
}

std::uint32_t CdAudioDevice::RequireDisc() {
  Result<CdToc> toc = drive_->ReadToc();
  if (!toc.ok()) {
    // With toc_ already empty nothing can be playing, so repeated polling of an empty drive skips
    // the stop.
    if (toc_) StopPlaying();
    toc_.reset();
    discError_ = toc.error().code == ErrorCode::NotFound ? kMediaNoDisc : kMediaReadError;
    return discError_;
  }
  if (!toc_ || *toc_ != *toc) {
    // Another disc: whatever played belongs to the old one.
    StopPlaying();
    toc_ = std::move(toc.value());
    // Stopping keeps the old position, which means nothing on the new disc, so it is moved to the
    // first track, even if that is a data track.
    streamer_.SetPosition(toc_->tracks.front().startLsn);
  }
  discError_ = kMediaOk;
  return kMediaOk;
}

std::uint32_t CdAudioDevice::RequireAudio() {
  if (const std::uint32_t error = RequireDisc(); error != kMediaOk) return error;
  const bool anyAudio = std::any_of(toc_->tracks.begin(), toc_->tracks.end(),
                                    [](const CdTrack& t) { return t.audio; });
  return anyAudio ? kMediaOk : kMediaNotAudioDisc;
}

std::uint32_t CdAudioDevice::Execute(std::string_view verb, std::span<const CommandWord> args,
                                     std::string& answer) {
  if (SameWord(verb, "play")) return Play(args);
  if (SameWord(verb, "stop")) {
    if (!args.empty()) return kMediaUnrecognizedKeyword;
    StopPlaying();
    return kMediaOk;
  }
  if (SameWord(verb, "status")) return Status(args, answer);
  if (SameWord(verb, "set")) return Set(args);
  return kMediaUnrecognizedCommand;
}

// Words are taken in pairs, in either order and each keyword at most once. The whole syntax is
// checked before the drive is touched.
std::uint32_t CdAudioDevice::Play(std::span<const CommandWord> args) {
  std::optional<std::string> fromText, toText;
  for (std::size_t i = 0; i < args.size(); i += 2) {
    std::optional<std::string>* slot = nullptr;
    if (IsKeyword(args[i], "from")) slot = &fromText;
    if (IsKeyword(args[i], "to")) slot = &toText;
    if (slot == nullptr || slot->has_value()) return kMediaUnrecognizedKeyword;
    if (i + 1 >= args.size()) return kMediaMissingParameter;
    *slot = args[i + 1].text;
  }
  if (const std::uint32_t error = RequireAudio(); error != kMediaOk) return error;
  const CdToc& toc = *toc_;

  // Start and end of the audio part of the disc. RequireAudio has ensured at least one audio
  // track, so both initial values get replaced.
  std::int32_t audioStart = toc.leadoutLsn, audioEnd = 0;
  for (std::size_t i = 0; i < toc.tracks.size(); ++i) {
    if (!toc.tracks[i].audio) continue;
    audioStart = std::min(audioStart, toc.tracks[i].startLsn);
    audioEnd = std::max(audioEnd, TrackEndLsn(toc, i));
  }

  std::int32_t from = 0, to = audioEnd;
  if (fromText) {
    const CdPositionResult p = ParseCdPosition(toc, *fromText, format_);
    if (p.error != kMediaOk) return p.error;
    from = p.lsn;
  }
  if (toText) {
    const CdPositionResult p = ParseCdPosition(toc, *toText, format_);
    if (p.error != kMediaOk) return p.error;
    to = p.lsn;
  }
  if (!fromText) {
    // Already playing to the same end: nothing to change.
    if (!toText && streamer_.Playing()) return kMediaOk;
    // Resumes from what was last heard. After "play to" an earlier point that is where it stopped;
    // after a play to the end it equals audioEnd and wraps to the first audio track.
    from = streamer_.PlayedLsn();
    if (from >= audioEnd) from = audioStart;
  }
  if (to <= from) return kMediaOutOfRange;

  std::vector<SectorRange> ranges;
  for (std::size_t i = 0; i < toc.tracks.size(); ++i) {
    if (!toc.tracks[i].audio) continue;
    // Each audio track is cut to the requested span. With audio at 0-10000 and 20000-30000 and
    // data between, 5000 to 25000 gives {5000, 10000} and {20000, 25000}.
    const std::int32_t a = std::max(from, toc.tracks[i].startLsn);
    const std::int32_t b = std::min(to, TrackEndLsn(toc, i));
    if (a < b) ranges.push_back({a, b});
  }
  if (ranges.empty()) return kMediaOutOfRange;

  // Attaching before Start is fine, as MixInto returns at once while active_ is false. A restart
  // keeps the attachment.
  if (!attached_) {
    if (!output_.AttachSource(streamer_).ok()) return kMediaNoOutput;
    attached_ = true;
  }
  streamer_.Start(std::move(ranges));
  return kMediaOk;
}

std::uint32_t CdAudioDevice::TrackIndex(const CommandWord& word, std::size_t& index) const {
  int number = 0;
  const std::string& t = word.text;
  // At most three digits, so std::stoi cannot throw. The number is then looked up, not used as an
  // index, because a disc's first track need not be number 1.
  if (t.empty() || t.size() > 3 ||
      !std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return kMediaBadPosition;
  }
  number = std::stoi(t);
  for (std::size_t i = 0; i < toc_->tracks.size(); ++i) {
    if (toc_->tracks[i].number == number) {
      index = i;
      return kMediaOk;
    }
  }
  return kMediaOutOfRange;
}

std::uint32_t CdAudioDevice::Status(std::span<const CommandWord> args, std::string& answer) {
  if (args.empty()) return kMediaMissingParameter;
  if (Matches(args, {"time", "format"})) {
    answer = format_ == CdTimeFormat::Tmsf  ? "tmsf"
             : format_ == CdTimeFormat::Msf ? "msf"
                                            : "milliseconds";
    return kMediaOk;
  }
  if (Matches(args, {"media", "present"})) {
    // A disc with only data tracks counts as present here, though "mode" calls it not ready.
    answer = RequireDisc() == kMediaOk ? "true" : "false";
    return kMediaOk;
  }
  if (Matches(args, {"mode"})) {
    // Problems with the disc become an answer, not an error code, so a caller can poll the mode
    // without handling failures.
    if (RequireAudio() != kMediaOk) {
      answer = "not ready";
    } else {
      answer = streamer_.Playing() ? "playing" : "stopped";
    }
    return kMediaOk;
  }
  if (Matches(args, {"current", "track"})) {
    if (const std::uint32_t error = RequireAudio(); error != kMediaOk) return error;
    answer = std::to_string(toc_->tracks[TrackIndexAt(*toc_, streamer_.PlayedLsn())].number);
    return kMediaOk;
  }
  if (Matches(args, {"number", "of", "tracks"})) {
    if (const std::uint32_t error = RequireDisc(); error != kMediaOk) return error;
    answer = std::to_string(toc_->tracks.size());
    return kMediaOk;
  }
  const bool position = IsKeyword(args[0], "position");
  const bool length = IsKeyword(args[0], "length");
  if (position || length) {
    if (args.size() != 1 && !(args.size() == 3 && IsKeyword(args[1], "track"))) {
      // "position track" lacks its number and is told apart from a wrong word, such as "position
      // foo".
      return args.size() == 2 && IsKeyword(args[1], "track") ? kMediaMissingParameter
                                                             : kMediaUnrecognizedKeyword;
    }
    if (const std::uint32_t error = RequireDisc(); error != kMediaOk) return error;
    const CdToc& toc = *toc_;
    if (args.size() == 3) {
      std::size_t index = 0;
      if (const std::uint32_t error = TrackIndex(args[2], index); error != kMediaOk) return error;
      answer = position
                   ? FormatCdPosition(toc, toc.tracks[index].startLsn, format_)
                   : FormatCdLength(TrackEndLsn(toc, index) - toc.tracks[index].startLsn, format_);
      return kMediaOk;
    }
    answer = position ? FormatCdPosition(toc, streamer_.PlayedLsn(), format_)
                      : FormatCdLength(toc.leadoutLsn - toc.tracks.front().startLsn, format_);
    return kMediaOk;
  }
  return kMediaUnrecognizedKeyword;
}

std::uint32_t CdAudioDevice::Set(std::span<const CommandWord> args) {
  if (args.size() == 2 && IsKeyword(args[0], "time") && IsKeyword(args[1], "format")) {
    return kMediaMissingParameter;
  }
  // Changing the format needs no disc, and the choice survives a disc change. It governs how Play
  // reads positions and how Status writes them.
  if (args.size() != 3 || !IsKeyword(args[0], "time") || !IsKeyword(args[1], "format")) {
    return args.empty() ? kMediaMissingParameter : kMediaUnrecognizedKeyword;
  }
  const CommandWord& name = args[2];
  if (IsKeyword(name, "tmsf")) {
    format_ = CdTimeFormat::Tmsf;
  } else if (IsKeyword(name, "msf")) {
    format_ = CdTimeFormat::Msf;
  } else if (IsKeyword(name, "milliseconds") || IsKeyword(name, "ms")) {
    format_ = CdTimeFormat::Milliseconds;
  } else {
    return kMediaUnsupportedFormat;
  }
  return kMediaOk;
}

}  // namespace nubika::media
