/*
 * Converts between logical sector numbers and the position texts of the three time formats, and
 * finds which track a sector belongs to. In msf and milliseconds a position counts from the start
 * of the lead-in, so kCdLeadInSectors is added when formatting and taken off when parsing; in tmsf
 * it counts from the start of the named track. Lengths are plain differences and carry no such
 * offset. Parsing reports bad text and positions off the disc as separate errors.
 */
#include "platform/media/cd_time.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <vector>

#include "platform/media/media_errors.h"

namespace nubika::media {
namespace {

constexpr std::int32_t kSectorsPerMinute = 60 * kCdSectorsPerSecond;

// Minutes, seconds and sectors: 4523 gives 01:00:23. Negative counts show as zero.
std::string Msf(std::int32_t sectors) {
  if (sectors < 0) sectors = 0;
  char text[32];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", sectors / kSectorsPerMinute,
                (sectors / kCdSectorsPerSecond) % 60, sectors % kCdSectorsPerSecond);
  return text;
}

// Splits "a:b:c" into at most `maxFields` whole numbers, each of at most six digits.
std::optional<std::vector<std::int32_t>> Fields(std::string_view text, std::size_t maxFields) {
  std::vector<std::int32_t> out;
  std::size_t start = 0;
  while (true) {
    const std::size_t colon = text.find(':', start);
    const std::string_view part = text.substr(
        start, colon == std::string_view::npos ? std::string_view::npos : colon - start);
    // Empty parts reject "", "1:" and "1::2". Six digits at most keep each field far inside 32
    // bits.
    if (part.empty() || part.size() > 6) return std::nullopt;
    std::int32_t value = 0;
    const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
    // The whole part must be consumed, so "12a" fails instead of reading as 12.
    if (ec != std::errc() || end != part.data() + part.size()) return std::nullopt;
    out.push_back(value);
    if (out.size() > maxFields) return std::nullopt;
    if (colon == std::string_view::npos) return out;
    start = colon + 1;
  }
}

}  // namespace

// The last track starting at or before `lsn`, given starts in rising order. A sector before the
// first track yields 0, and so does an empty table, so callers must have a track before indexing
// with it.
std::size_t TrackIndexAt(const CdToc& toc, std::int32_t lsn) {
  std::size_t index = 0;
  for (std::size_t i = 0; i < toc.tracks.size(); ++i) {
    if (toc.tracks[i].startLsn <= lsn) index = i;
  }
  return index;
}

std::int32_t TrackEndLsn(const CdToc& toc, std::size_t index) {
  return index + 1 < toc.tracks.size() ? toc.tracks[index + 1].startLsn : toc.leadoutLsn;
}

std::string FormatCdPosition(const CdToc& toc, std::int32_t lsn, CdTimeFormat format) {
  switch (format) {
    case CdTimeFormat::Tmsf: {
      if (toc.tracks.empty()) return "00:00:00:00";
      const std::size_t index = TrackIndexAt(toc, lsn);
      const CdTrack& track = toc.tracks[index];
      // The lead-out itself is shown as the last frame of the last track.
      std::int32_t offset = std::min(lsn, TrackEndLsn(toc, index) - 1) - track.startLsn;
      char number[8];
      std::snprintf(number, sizeof number, "%02d:", track.number);
      return number + Msf(offset);
    }
    case CdTimeFormat::Msf:
      return Msf(lsn + kCdLeadInSectors);
    case CdTimeFormat::Milliseconds:
      return std::to_string((static_cast<std::int64_t>(lsn) + kCdLeadInSectors) * 1000 /
                            kCdSectorsPerSecond);
  }
  return {};
}

std::string FormatCdLength(std::int32_t sectors, CdTimeFormat format) {
  if (format == CdTimeFormat::Milliseconds) {
    return std::to_string(static_cast<std::int64_t>(sectors) * 1000 / kCdSectorsPerSecond);
  }
  // Tmsf lengths have no track number and look the same as msf ones.
  return Msf(sectors);
}

CdPositionResult ParseCdPosition(const CdToc& toc, std::string_view text, CdTimeFormat format) {
  std::int64_t lsn = 0;
  if (format == CdTimeFormat::Milliseconds) {
    const auto fields = Fields(text, 1);
    if (!fields) return {kMediaBadPosition, 0};
    lsn = static_cast<std::int64_t>((*fields)[0]) * kCdSectorsPerSecond / 1000 - kCdLeadInSectors;
  } else {
    const bool tmsf = format == CdTimeFormat::Tmsf;
    const auto fields = Fields(text, tmsf ? 4 : 3);
    if (!fields) return {kMediaBadPosition, 0};
    std::vector<std::int32_t> f = *fields;
    std::int64_t base = -kCdLeadInSectors;
    if (tmsf) {
      const int number = f.front();
      f.erase(f.begin());
      const CdTrack* track = nullptr;
      for (const CdTrack& t : toc.tracks) {
        if (t.number == number) track = &t;
      }
      if (track == nullptr) return {kMediaOutOfRange, 0};
      base = track->startLsn;
    }
    // Missing trailing fields count as zero: "3" in tmsf is the start of track 3, and "2:10" in
    // msf is 2 minutes 10 seconds.
    f.resize(3, 0);
    if (f[1] > 59 || f[2] >= kCdSectorsPerSecond) return {kMediaBadPosition, 0};
    // Computed in 64 bits, since 999999 minutes would be about 4.5 billion sectors. The range
    // checks below come before the narrowing cast.
    lsn = base + static_cast<std::int64_t>(f[0]) * kSectorsPerMinute +
          static_cast<std::int64_t>(f[1]) * kCdSectorsPerSecond + f[2];
  }
  // The lead-in before the first track holds no audio; a position there means the disc's start.
  if (lsn < 0) lsn = 0;
  // The lead-out itself is already out of range, so the highest position accepted is the sector
  // before it.
  if (lsn >= toc.leadoutLsn) return {kMediaOutOfRange, 0};
  return {kMediaOk, static_cast<std::int32_t>(lsn)};
}

}  // namespace nubika::media
