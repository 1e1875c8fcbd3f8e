// Positions on an audio CD in the cdaudio device's three time formats.
//
//   tmsf          "tt:mm:ss:ff"  track, then minutes, seconds and frames (1/75 s) into the track
//   msf           "mm:ss:ff"     time from the start of the disc, the 2-second lead-in included
//   milliseconds  "n"            the same time in milliseconds
//
// Positions are read in shortened forms too: "3" in tmsf is the start of track 3, "3:10" ten
// minutes into it; "2:30" in msf is two minutes thirty. Fields are whole numbers; seconds run
// to 59 and frames to 74.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/media/cd_drive.h"

namespace nubika::media {

enum class CdTimeFormat { Msf, Tmsf, Milliseconds };

// Sectors before logical sector 0 that the disc's absolute time counts (the lead-in pregap).
inline constexpr std::int32_t kCdLeadInSectors = 150;

// The index into toc.tracks of the track that holds `lsn`; positions before the first track
// count as the first track, positions at or after the lead-out as the last one.
std::size_t TrackIndexAt(const CdToc& toc, std::int32_t lsn);

// The sector after the last sector of the track at `index`.
std::int32_t TrackEndLsn(const CdToc& toc, std::size_t index);

std::string FormatCdPosition(const CdToc& toc, std::int32_t lsn, CdTimeFormat format);

// A span of `sectors` sectors: "mm:ss:ff" in tmsf and msf, milliseconds otherwise.
std::string FormatCdLength(std::int32_t sectors, CdTimeFormat format);

// The sector a position names, or kMediaBadPosition for text that is no position in `format`
// and kMediaOutOfRange for one that lies beyond the disc.
struct CdPositionResult {
  std::uint32_t error = 0;
  std::int32_t lsn = 0;
};
CdPositionResult ParseCdPosition(const CdToc& toc, std::string_view text, CdTimeFormat format);

}  // namespace nubika::media
