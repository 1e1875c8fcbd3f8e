// The picture list at its largest: 32767 pictures in 500 folders, made in a temporary folder.
// Scan, sort and the random order are timed apart and together; the plain exchange sort the list
// order is defined by, and the walk-from-the-start draw, run on the same list for comparison.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "startup/image_list.h"
#include "startup/settings.h"

namespace nubika::startup {
namespace {

constexpr int kFolders = 500;

// Owns a temporary folder tree of empty picture files, made in the constructor and removed in the
// destructor.
class PictureTree {
 public:
  PictureTree() {
    std::string base = std::filesystem::temp_directory_path().string() + "/nubika-bench-XXXXXX";
    // mkdtemp replaces the X characters inside base itself, so root_ can be set only afterwards.
    if (mkdtemp(base.data()) == nullptr) std::abort();
    root_ = base;
    std::mt19937 random(42);
    const char* kinds[] = {".jpg", ".JPG", ".jpeg", ".gif", ".bmp", ".wmf"};
    std::vector<std::string> folders;
    for (int f = 0; f < kFolders; ++f) {
      // Folders nested two levels, named so that listing order is not sorted order.
      std::string folder = root_ + "/" + std::to_string(random() % 20) + "_Album/" +
                           std::to_string(random()) + "_写真";
      std::filesystem::create_directories(folder);
      folders.push_back(folder);
    }
    for (int i = 0; i < kMaxImageCount; ++i) {
      // Files are dealt out to the folders in turn: 32767 over 500 gives 267 folders 66 files and
      // the rest 65. Names and extensions are random, with mixed case among the extensions.
      std::string name = folders[static_cast<std::size_t>(i) % folders.size()] + "/IMG_" +
                         std::to_string(random()) + kinds[random() % 6];
      int fd = open(name.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
      if (fd < 0) std::abort();
      close(fd);
    }
  }
  ~PictureTree() {
    std::error_code ignored;
    // The overload with an error code keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(root_, ignored);
  }
  const std::string& root() const { return root_; }

 private:
  std::string root_;
};

// The tree is made on the first call and removed at normal program exit. Benchmarks that scan
// inside their loop call this beforehand, so that creating thousands of files is not timed.
const PictureTree& Tree() {
  static PictureTree tree;
  return tree;
}

// Returns the paths in scan order. Slot 0 is not a picture: the pictures stand at 1 and up, so
// their number is size() - 1.
std::vector<std::string> UnsortedList() {
  ImageScan scan;
  scan.kindFlags = {1, 1, 1, 1};
  (void)ScanFolder(Tree().root() + "/", scan);
  return scan.paths;
}

// BuildImageList and BuildShowOrder take no options as arguments, so the shared settings are set
// here before they are called.
void Prepare() {
  Settings().KindFlags = {1, 1, 1, 1};
  Settings().ChangeMode = 1;
}

void BM_Scan(benchmark::State& state) {
  Prepare();
  (void)Tree();
  for (auto _ : state) {
    std::vector<std::string> paths = UnsortedList();
    benchmark::DoNotOptimize(paths.data());
  }
  state.counters["pictures"] = static_cast<double>(UnsortedList().size() - 1);
}
BENCHMARK(BM_Scan)->Unit(benchmark::kMillisecond);

void BM_Sort(benchmark::State& state) {
  const std::vector<std::string> unsorted = UnsortedList();
  for (auto _ : state) {
    state.PauseTiming();
    // Every iteration needs its own unsorted copy, since sorting a sorted list would measure
    // something else. The copy is made while the clock is paused.
    std::vector<std::string> paths = unsorted;
    state.ResumeTiming();
    SortImagePaths(paths);
    benchmark::DoNotOptimize(paths.data());
  }
}
BENCHMARK(BM_Sort)->Unit(benchmark::kMillisecond);

void BM_BuildShowOrder(benchmark::State& state) {
  Prepare();
  // The list is built once outside the loop, leaving only the drawing of the order to be timed.
  BuildImageList(Tree().root());
  for (auto _ : state) {
    BuildShowOrder();
    benchmark::DoNotOptimize(ShowOrder().data());
  }
}
BENCHMARK(BM_BuildShowOrder)->Unit(benchmark::kMillisecond);

// What start-up does: read the tree into the sorted list, then draw the order.
void BM_ScanSortOrder(benchmark::State& state) {
  Prepare();
  (void)Tree();
  for (auto _ : state) {
    BuildImageList(Tree().root());
    BuildShowOrder();
    benchmark::DoNotOptimize(ShowOrder().data());
  }
  state.counters["pictures"] = ImageCount();
}
BENCHMARK(BM_ScanSortOrder)->Unit(benchmark::kMillisecond);

// After pass i, slot i holds the smallest of the paths from i on: c, a, b becomes a, c, b and then
// a, b, c. Equal paths are swapped too, which changes nothing visible. For 32767 pictures this
// takes 536821761 comparisons, hence the single iteration.
void BM_LiteralExchangeSort(benchmark::State& state) {
  const std::vector<std::string> unsorted = UnsortedList();
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<std::string> list = unsorted;
    state.ResumeTiming();
    const std::size_t count = list.size() - 1;
    for (std::size_t i = 1; i <= count; ++i)
      for (std::size_t j = i + 1; j <= count; ++j)
        if (list[i] >= list[j]) std::swap(list[i], list[j]);
    benchmark::DoNotOptimize(list.data());
  }
}
BENCHMARK(BM_LiteralExchangeSort)->Unit(benchmark::kMillisecond)->Iterations(1);

// Draws a random order without repeats: pick r among the pictures still left, then walk from the
// start to the r-th one not taken. Each draw may cross the whole list, so the time grows with the
// square of the count.
void BM_LiteralShowOrder(benchmark::State& state) {
  const int count = kMaxImageCount;
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> uniform;
  for (auto _ : state) {
    std::vector<bool> taken(static_cast<std::size_t>(count) + 1, false);
    // A 16-bit entry is just wide enough, as the highest picture number is 32767.
    std::vector<std::int16_t> order(static_cast<std::size_t>(count) + 1, 0);
    int k = 0;
    for (int remaining = count; remaining > 0; --remaining) {
      // uniform is below 1, so r lies in 1..remaining and the walk always finds its picture. With
      // picture 2 of 5 taken and r = 2, the walk counts 1, passes over 2 and stops at 3.
      int r = static_cast<int>(uniform(random) * remaining) + 1;
      for (int j = 1, seen = 0; j <= count; ++j) {
        if (taken[static_cast<std::size_t>(j)]) continue;
        if (++seen == r) {
          taken[static_cast<std::size_t>(j)] = true;
          order[static_cast<std::size_t>(++k)] = static_cast<std::int16_t>(j);
          break;
        }
      }
    }
    benchmark::DoNotOptimize(order.data());
  }
}
BENCHMARK(BM_LiteralShowOrder)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace nubika::startup

BENCHMARK_MAIN();
