// The picture list: every accepted picture file below the picture folder, sorted by path, and the
// order in which the saver shows them.
//
// ImageList() and ShowOrder() are process-wide arrays whose slot 0 stays empty; slots 1 to
// ImageCount() hold the entries. A picture is accepted by the last characters of its path, in any
// letter case: "BMP", "GIF", "JPG", "JPEG" or "WMF" (a file named "xgif" is a GIF), each kind only
// when its entry of Settings().KindFlags is exactly 1. Hidden entries (names starting with ".")
// are left out, folders that cannot be listed give nothing. Symbolic links to folders outside the
// tree are followed; links to folders inside it are not (those folders are listed under their own
// paths), and a folder reached twice (a link loop) is scanned once.
//
// A scan lets pending window events run every few milliseconds through the event pump, so other
// handlers can run in its midst, including one that starts another BuildImageList: the newest
// build wins, and an older one that finds itself overtaken stops and leaves the newer list alone.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/result.h"

namespace nubika::startup {

// The most pictures the list holds.
inline constexpr int kMaxImageCount = 32767;

// True when a file or a folder of that exact name exists. Never fails; errors count as false.
bool FolderExists(const std::string& path);

// True when the path (one trailing "/" removed) names a regular file that can be opened for
// reading. Never fails; errors count as false.
bool FileExists(const std::string& path);

// The path up to its last "/", without that "/"; "/" for a file in the root folder; "" for a
// path without "/".
std::string FolderOf(const std::string& path);

// True when the path ends in an accepted kind switched on by kindFlags.
bool IsAcceptedPicture(const std::string& path, const std::array<std::int16_t, 4>& kindFlags);

// Empties the list and rebuilds it from folder with Settings().KindFlags, then sorts it. An
// empty folder string changes nothing. When the limit is reached the list holds the first
// kMaxImageCount pictures found, sorted.
void BuildImageList(const std::string& folder);

// One scan in progress: its settings and the paths found so far.
struct ImageScan {
  std::array<std::int16_t, 4> kindFlags{};
  int limit = kMaxImageCount;
  // The event pump runs when at least this much time has passed since it last ran.
  std::chrono::steady_clock::duration pumpInterval = std::chrono::milliseconds(8);
  // Asked after the event pump has run; true stops the scan (a newer build has started).
  std::function<bool()> overtaken;
  std::vector<std::string> paths{std::string()};  // slot 0 stays empty, as in ImageList()

  // Kept by the scan itself.
  std::optional<std::chrono::steady_clock::time_point> lastPump;  // none: the first entry pumps
  std::set<std::pair<std::uint64_t, std::uint64_t>> visited;      // device and inode of folders
  std::string realRoot;  // the first folder scanned, links resolved
};

// Appends every accepted picture below folder (a path ending in "/") to scan.paths, depth first.
// Fails with TooLarge when scan.limit pictures are held and another one is found, and with
// InvalidArgument when the scan was overtaken by a newer BuildImageList.
Status ScanFolder(const std::string& folder, ImageScan& scan);

// Sorts slots 1 to ImageCount() ascending by byte value (case-sensitive, "Z" before "a").
void SortImageList();

// Sorts slots 1 to the end of a list in the same order; used by BuildImageList and the tests.
void SortImagePaths(std::vector<std::string>& paths);

// Fills slots 1 to ImageCount() of ShowOrder() (resizing it to ImageCount() + 1 slots): the
// sorted order when Settings().ChangeMode is 0, otherwise a random permutation.
void BuildShowOrder();

// The process-wide list, its count and the order of showing.
const std::vector<std::string>& ImageList();
int ImageCount();
const std::vector<std::int16_t>& ShowOrder();

// Empties the list (the count becomes 0).
void ClearImageList();

// Called every few milliseconds while a scan runs; start-up sets it to the toolkit's
// ProcessPendingEvents. An empty function (the default) does nothing.
void SetEventPump(std::function<void()> pump);

// The random source of BuildShowOrder: a value in [0, 1). The default is a generator seeded from
// the clock; tests put in their own. An empty function restores the default.
void SetRandomSource(std::function<double()> source);

}  // namespace nubika::startup
