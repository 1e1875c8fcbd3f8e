#include "startup/image_list.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>

#include "startup/settings.h"

namespace nubika::startup {
namespace {

struct ListState {
  std::vector<std::string> list{std::string()};
  std::vector<std::int16_t> order{0};
  // Every build and every clear takes a new number; a scan whose number is no longer the
  // newest has been overtaken by a build that ran inside its event pump.
  std::uint64_t generation = 0;
  std::function<void()> pump;
  std::function<double()> random;
};

ListState& State() {
  static ListState state;
  return state;
}

double ClockSeededRandom() {
  static std::mt19937_64 generator = [] {
    auto now = std::chrono::system_clock::now().time_since_epoch().count();
    auto tick = std::chrono::steady_clock::now().time_since_epoch().count();
    std::seed_seq seed{static_cast<std::uint64_t>(now), static_cast<std::uint64_t>(tick)};
    return std::mt19937_64(seed);
  }();
  // 53 random bits give a double in [0, 1) with every value equally likely.
  return static_cast<double>(generator() >> 11) * 0x1.0p-53;
}

bool EndsWith(const std::string& path, std::string_view upperSuffix) {
  if (path.size() < upperSuffix.size()) return false;
  std::string_view tail = std::string_view(path).substr(path.size() - upperSuffix.size());
  for (std::size_t i = 0; i < tail.size(); ++i) {
    char c = tail[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != upperSuffix[i]) return false;
  }
  return true;
}

// Lets pending window events run when the scan has gone long enough without; then tells
// whether a build started meanwhile has overtaken this scan.
bool PumpAndCheck(ImageScan& scan) {
  auto now = std::chrono::steady_clock::now();
  if (scan.lastPump && now - *scan.lastPump < scan.pumpInterval) return false;
  if (const std::function<void()>& pump = State().pump) pump();
  scan.lastPump = std::chrono::steady_clock::now();
  return scan.overtaken && scan.overtaken();
}

// The path with every symbolic link resolved, or "" when it cannot be resolved.
std::string RealPath(const std::string& path) {
  char* real = realpath(path.c_str(), nullptr);
  if (real == nullptr) return {};
  std::string out = real;
  std::free(real);
  return out;
}

bool LiesWithin(const std::string& path, const std::string& root) {
  if (path.empty() || root.empty()) return false;
  if (root == "/") return true;
  return path.compare(0, root.size(), root) == 0 &&
         (path.size() == root.size() || path[root.size()] == '/');
}

const Error kOvertaken{ErrorCode::InvalidArgument, "scan overtaken by a newer one"};

// Counts of untaken indexes over 1..n, with the r-th untaken index found in O(log n).
class UntakenIndexes {
 public:
  explicit UntakenIndexes(int n) : tree_(static_cast<std::size_t>(n) + 1, 0) {
    // Every index starts untaken: the classic linear-time build from all ones.
    for (int i = 1; i <= n; ++i) {
      tree_[static_cast<std::size_t>(i)] += 1;
      int parent = i + (i & -i);
      if (parent <= n)
        tree_[static_cast<std::size_t>(parent)] += tree_[static_cast<std::size_t>(i)];
    }
    top_ = 1;
    while (top_ * 2 <= n)
      top_ *= 2;
  }

  // Takes and returns the r-th untaken index (1-based; r from 1 to the number untaken).
  int Take(int r) {
    const int n = static_cast<int>(tree_.size()) - 1;
    int pos = 0;
    for (int step = top_; step > 0; step /= 2) {
      int next = pos + step;
      if (next <= n && tree_[static_cast<std::size_t>(next)] < r) {
        pos = next;
        r -= tree_[static_cast<std::size_t>(next)];
      }
    }
    const int index = pos + 1;
    for (int i = index; i <= n; i += i & -i)
      tree_[static_cast<std::size_t>(i)] -= 1;
    return index;
  }

 private:
  std::vector<int> tree_;
  int top_ = 1;
};

}  // namespace

bool FolderExists(const std::string& path) {
  if (path.empty()) return false;
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

bool FileExists(const std::string& path) {
  std::string name = path;
  if (!name.empty() && name.back() == '/') name.pop_back();
  if (name.empty()) return false;
  // Non-blocking, so that a named pipe does not hang the caller; only regular files count.
  int fd = open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  close(fd);
  return regular;
}

std::string FolderOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

bool IsAcceptedPicture(const std::string& path, const std::array<std::int16_t, 4>& kindFlags) {
  return (kindFlags[0] == 1 && EndsWith(path, "BMP")) ||
         (kindFlags[1] == 1 && EndsWith(path, "GIF")) ||
         (kindFlags[2] == 1 && (EndsWith(path, "JPG") || EndsWith(path, "JPEG"))) ||
         (kindFlags[3] == 1 && EndsWith(path, "WMF"));
}

Status ScanFolder(const std::string& folder, ImageScan& scan) {
  // The names are read first and the folder closed before descending, so deep trees do not
  // hold one open folder per level.
  std::vector<std::pair<std::string, unsigned char>> entries;
  {
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return {};
    struct stat st {};
    if (fstat(dirfd(dir), &st) != 0 ||
        !scan.visited
             .emplace(static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino))
             .second) {
      closedir(dir);
      return {};
    }
    while (dirent* entry = readdir(dir)) {
      // Hidden entries, "." and ".." included, are left out.
      if (entry->d_name[0] == '.') continue;
      entries.emplace_back(entry->d_name, entry->d_type);
    }
    closedir(dir);
  }

  if (scan.realRoot.empty()) scan.realRoot = RealPath(folder);

  for (auto& [name, type] : entries) {
    std::string path = folder + name;
    bool isFolder = type == DT_DIR;
    bool isFile = type == DT_REG;
    bool isLink = type == DT_LNK;
    struct stat st {};
    if (type == DT_UNKNOWN && lstat(path.c_str(), &st) == 0) {
      // File systems that do not report entry types.
      isFolder = S_ISDIR(st.st_mode);
      isFile = S_ISREG(st.st_mode);
      isLink = S_ISLNK(st.st_mode);
    }
    if (isLink && stat(path.c_str(), &st) == 0) {
      isFolder = S_ISDIR(st.st_mode);
      isFile = S_ISREG(st.st_mode);
    }
    // Anything but folders and regular files (pipes, devices, dangling links) is skipped. A
    // link to a folder inside the tree is skipped too: that folder is listed under its own path,
    // whichever of the two the listing happens to meet first.
    if (isFolder && isLink && LiesWithin(RealPath(path), scan.realRoot)) isFolder = false;
    if (isFolder) {
      Status inner = ScanFolder(path + "/", scan);
      if (!inner) return inner;
    } else if (isFile && IsAcceptedPicture(path, scan.kindFlags)) {
      if (static_cast<int>(scan.paths.size()) - 1 >= scan.limit)
        return Error{ErrorCode::TooLarge, "too many pictures"};
      scan.paths.push_back(std::move(path));
    }
    if (PumpAndCheck(scan)) return kOvertaken;
  }
  return {};
}

void SortImagePaths(std::vector<std::string>& paths) {
  if (paths.size() < 3) return;
  // The order of a plain exchange sort with a byte-wise, case-sensitive comparison: ascending.
  // Entries that compare equal are identical strings, so no order among them can be seen.
  std::stable_sort(paths.begin() + 1, paths.end());
}

void SortImageList() {
  SortImagePaths(State().list);
}

void ClearImageList() {
  ListState& state = State();
  ++state.generation;
  state.list.assign(1, std::string());
}

void BuildImageList(const std::string& folder) {
  if (folder.empty()) return;
  ListState& state = State();
  const std::uint64_t generation = ++state.generation;
  state.list.assign(1, std::string());

  ImageScan scan;
  scan.kindFlags = Settings().KindFlags;
  scan.overtaken = [generation] { return State().generation != generation; };
  std::string root = folder;
  if (root.back() != '/') root += '/';
  // Reaching the limit ends the scan; what was found is kept and sorted all the same.
  (void)ScanFolder(root, scan);
  if (state.generation != generation) return;
  SortImagePaths(scan.paths);
  state.list = std::move(scan.paths);
}

void BuildShowOrder() {
  ListState& state = State();
  const int count = ImageCount();
  state.order.assign(static_cast<std::size_t>(count) + 1, 0);
  if (Settings().ChangeMode == 0) {
    for (int k = 1; k <= count; ++k)
      state.order[static_cast<std::size_t>(k)] = static_cast<std::int16_t>(k);
    return;
  }
  UntakenIndexes untaken(count);
  for (int k = 1; k <= count; ++k) {
    const int remaining = count - k + 1;
    const double u = state.random ? state.random() : ClockSeededRandom();
    int r = static_cast<int>(std::floor(u * remaining)) + 1;
    r = std::clamp(r, 1, remaining);  // a source that returns 1.0 must not run past the end
    state.order[static_cast<std::size_t>(k)] = static_cast<std::int16_t>(untaken.Take(r));
  }
}

const std::vector<std::string>& ImageList() {
  return State().list;
}

int ImageCount() {
  return static_cast<int>(State().list.size()) - 1;
}

const std::vector<std::int16_t>& ShowOrder() {
  return State().order;
}

void SetEventPump(std::function<void()> pump) {
  State().pump = std::move(pump);
}

void SetRandomSource(std::function<double()> source) {
  State().random = std::move(source);
}

}  // namespace nubika::startup
