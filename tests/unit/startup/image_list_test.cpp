/*
 * Checks how a folder becomes a sorted picture list and how that list becomes a show order,
 * working on real files in temporary folders. BuildImageList scans the tree, filters by the kind
 * flags in Settings and sorts; BuildShowOrder then works from that list and ChangeMode, so it has
 * to run after a build. Both results are shared state counted from 1, with entry 0 as a filler,
 * and the fixture resets the list before each test. Sorting and drawing are compared with slow,
 * literal versions of the same rules.
 */
#include "startup/image_list.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <numeric>
#include <random>

#include "startup/settings.h"
#include "temp_folder.h"

namespace nubika::startup {
namespace {

using testing::TempFolder;

// The flags stand for bmp, gif, jpg with jpeg, and wmf, in that order. A kind is on when its flag
// is exactly 1; the cases below show 2 and -1 counting as off.
constexpr std::array<std::int16_t, 4> kAllKinds{1, 1, 1, 1};

// The exchange sort the list order is defined by, as it stands: for every i, every later j, swap
// when entry i is greater than or equal to entry j.
void LiteralExchangeSort(std::vector<std::string>& list) {
  // Entry 0 is the filler and stays out of the sort. It must be present, as the subtraction would
  // wrap around on an empty list.
  const std::size_t count = list.size() - 1;
  for (std::size_t i = 1; i <= count; ++i)
    for (std::size_t j = i + 1; j <= count; ++j)
      if (list[i] >= list[j]) std::swap(list[i], list[j]);
}

// The draw as it stands: r from 1 to remaining, then a walk to the r-th untaken index.
std::vector<std::int16_t> LiteralShowOrder(int count, const std::function<double()>& random) {
  // One slot more than there are pictures, so that indices from 1 can be used directly; slot 0
  // stays 0 in the result.
  std::vector<bool> taken(static_cast<std::size_t>(count) + 1, false);
  std::vector<std::int16_t> order(static_cast<std::size_t>(count) + 1, 0);
  int k = 0;
  for (int remaining = count; remaining > 0; --remaining) {
    // With 5 remaining, a draw of 0.5 gives 2.5, cut to 2, and so r = 3. The draw must be below 1:
    // at 1.0 r would be 6, the walk would find no such index and the place would stay 0.
    int r = static_cast<int>(random() * remaining) + 1;
    for (int j = 1, seen = 0; j <= count; ++j) {
      if (taken[static_cast<std::size_t>(j)]) continue;
      if (++seen == r) {
        taken[static_cast<std::size_t>(j)] = true;
        order[static_cast<std::size_t>(++k)] = static_cast<std::int16_t>(j);
        break;
      }
    }
  }
  return order;
}

class ImageListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Settings() = SaverSettings{};
    Settings().KindFlags = kAllKinds;
    ClearImageList();
  }
  void TearDown() override {
    // The tests install lambdas that refer to their own local variables. Those are gone once the
    // test body ends, so a later build must not call them.
    SetEventPump({});
    SetRandomSource({});
  }

  std::vector<std::string> Listed() const {
    return std::vector<std::string>(ImageList().begin() + 1, ImageList().end());
  }

  TempFolder folder_;
};

TEST_F(ImageListTest, KindsAreTakenByTheLastCharactersOfThePath) {
  struct Case {
    const char* name;
    std::array<std::int16_t, 4> flags;
    bool accepted;
  };
  // The ending needs no dot: "xgif" counts, and so does "gif", while the last three characters of
  // "/p/if" are "/if". Letter case is ignored for ASCII, but the full-width letters in the last
  // name do not match.
  const Case cases[] = {
      {"a.JPG", kAllKinds, true},      {"b.jpeg", kAllKinds, true},
      {"c.Gif", kAllKinds, true},      {"d.png", kAllKinds, false},
      {"xgif", kAllKinds, true},       {"e.bmp", {1, 0, 0, 0}, true},
      {"e.bmp", {0, 1, 1, 1}, false},  {"f.jpg", {1, 1, 0, 1}, false},
      {"f.jpeg", {1, 1, 0, 1}, false}, {"g.gif", {1, 2, 1, 1}, false},
      {"h.wmf", {0, 0, 0, 1}, true},   {"h.wmf", {0, 0, 0, -1}, false},
      {"gif", kAllKinds, true},        {"if", kAllKinds, false},
      {"i.jpg.txt", kAllKinds, false}, {"写真.ＪＰＧ", kAllKinds, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsAcceptedPicture(std::string("/p/") + c.name, c.flags), c.accepted);
  }
}

TEST_F(ImageListTest, ScanTakesNestedPicturesAndLeavesOutHiddenAndOtherFiles) {
  for (const char* name : {"a.JPG", "b.jpeg", "c.Gif", "d.png", "sub/deeper/e.bmp", "sub/Z.wmf",
                           ".hidden.jpg", ".cache/f.jpg", "sub/.g.gif"})
    folder_.Write(name);
  // The pipe and the dangling link have accepted names, so they can be left out only by what they
  // are. The link to a.JPG leads to a regular file and is listed under its own name.
  ASSERT_EQ(mkfifo((folder_ / "pipe.jpg").c_str(), 0600), 0);
  ASSERT_EQ(symlink("nowhere.jpg", (folder_ / "dangling.jpg").c_str()), 0);
  ASSERT_EQ(symlink((folder_ / "a.JPG").c_str(), (folder_ / "linked.gif").c_str()), 0);
  BuildImageList(folder_.path());
  const std::string p = folder_.path();
  // The order goes by character code, which puts "sub/Z.wmf" before "sub/deeper": Z is 0x5A, d is
  // 0x64.
  EXPECT_EQ(Listed(),
            (std::vector<std::string>{p + "/a.JPG", p + "/b.jpeg", p + "/c.Gif", p + "/linked.gif",
                                      p + "/sub/Z.wmf", p + "/sub/deeper/e.bmp"}));
  EXPECT_EQ(ImageList()[0], "");
}

TEST_F(ImageListTest, FolderWithTrailingSlashAndRootGetOneSeparator) {
  folder_.Write("a.gif");
  BuildImageList(folder_.path() + "/");
  EXPECT_EQ(Listed(), std::vector<std::string>{folder_ / "a.gif"});
}

TEST_F(ImageListTest, SymbolicLinkLoopsEndAndEveryFolderIsScannedOnce) {
  TempFolder outside;
  outside.Write("far/three.gif");
  // A link target of ".." is resolved from the folder holding the link, so this one leads to the
  // top of the outside tree, and from there back into "far".
  ASSERT_EQ(symlink("..", (outside / "far/back").c_str()), 0);
  folder_.Write("a/one.gif");
  folder_.Write("b/two.gif");
  ASSERT_EQ(symlink("..", (folder_ / "a/up").c_str()), 0);
  // Listed before the folder it leads to, whatever the listing order: b stays under its own name.
  ASSERT_EQ(symlink((folder_ / "b").c_str(), (folder_ / "a/0-to-b").c_str()), 0);
  ASSERT_EQ(symlink((folder_ / "b").c_str(), (folder_ / "z-to-b").c_str()), 0);
  // A link to itself cannot be resolved at all, so this must fail quietly instead of ending the
  // scan.
  ASSERT_EQ(symlink("loop", (folder_ / "loop").c_str()), 0);
  // This folder lies outside the scanned tree and is reached through the link alone, so its
  // picture appears under the link's name.
  ASSERT_EQ(symlink((outside / "far").c_str(), (folder_ / "elsewhere").c_str()), 0);
  BuildImageList(folder_.path());
  EXPECT_EQ(Listed(), (std::vector<std::string>{folder_ / "a/one.gif", folder_ / "b/two.gif",
                                                folder_ / "elsewhere/three.gif"}));
}

TEST_F(ImageListTest, UnreadableFolderGivesNothingAndTheScanGoesOn) {
  // Permission bits do not stop root, for whom the locked folder would be listed like any other.
  if (!testing::PermissionsAreEnforced()) GTEST_SKIP() << "root lists every folder";
  folder_.Write("locked/hidden.gif");
  folder_.Write("open/seen.gif");
  ASSERT_EQ(chmod((folder_ / "locked").c_str(), 0), 0);
  BuildImageList(folder_.path());
  EXPECT_EQ(Listed(), std::vector<std::string>{folder_ / "open/seen.gif"});
}

TEST_F(ImageListTest, MissingFolderGivesAnEmptyListAndEmptyNameChangesNothing) {
  folder_.Write("a.gif");
  BuildImageList(folder_.path());
  ASSERT_EQ(ImageCount(), 1);
  // An empty name leaves the earlier list standing, whereas a folder that does not exist replaces
  // it with an empty one.
  BuildImageList("");
  EXPECT_EQ(ImageCount(), 1);
  BuildImageList(folder_ / "missing");
  EXPECT_EQ(ImageCount(), 0);
}

TEST_F(ImageListTest, ScanStopsAtTheLimitAndTheListStaysSorted) {
  for (int i = 0; i < 40; ++i)
    folder_.Write(std::to_string(i % 4).append("/").append(std::to_string(i)).append(".gif"));
  ImageScan scan;
  scan.kindFlags = kAllKinds;
  scan.limit = 25;
  // ScanFolder gets its path with the final slash already in place. Reaching the limit is reported
  // as an error, yet the paths found so far stay in the scan: 25 of the 40 files, plus the filler.
  Status status = ScanFolder(folder_.path() + "/", scan);
  EXPECT_FALSE(status.ok());
  EXPECT_EQ(status.error().code, ErrorCode::TooLarge);
  EXPECT_EQ(scan.paths.size(), 26u);
}

TEST_F(ImageListTest, FullTreeStopsAt32767Pictures) {
  // 32768 empty files in 8 folders: one more than the list can hold.
  for (int d = 0; d < 8; ++d) {
    std::string sub = folder_.MakeFolder(std::to_string(d));
    for (int i = 0; i < 4096; ++i) {
      int fd = creat((sub + "/" + std::to_string(i) + ".jpg").c_str(), 0600);
      ASSERT_GE(fd, 0);
      // Closed at once, as thousands of open files would exceed the usual limit on descriptors.
      close(fd);
    }
  }
  BuildImageList(folder_.path());
  // The limit equals the largest 16-bit signed value, and the show order stores its indices in
  // that type.
  ASSERT_EQ(ImageCount(), kMaxImageCount);
  EXPECT_TRUE(std::is_sorted(ImageList().begin() + 1, ImageList().end()));
}

TEST_F(ImageListTest, SortGivesTheExchangeSortOrder) {
  std::mt19937 random(1234);
  // Short names over a small alphabet, so that duplicates, prefixes and case differences abound;
  // bytes above 0x7F check that the comparison is by unsigned code.
  const std::string alphabet = "aAzZ/._\xe3\x81\xff";
  for (int round = 0; round < 200; ++round) {
    std::vector<std::string> list{std::string()};
    // Zero is among the counts, so the sort also meets a list that holds nothing but the filler.
    const int count = static_cast<int>(random() % 60);
    for (int i = 0; i < count; ++i) {
      std::string s;
      for (int n = static_cast<int>(random() % 4); n > 0; --n)
        s += alphabet[random() % alphabet.size()];
      list.push_back(s);
    }
    std::vector<std::string> expected = list;
    LiteralExchangeSort(expected);
    SortImagePaths(list);
    ASSERT_EQ(list, expected) << "round " << round;
  }
  // Upper case sorts before lower case, so Z precedes a, unlike in a dictionary.
  std::vector<std::string> cased{"", "/P/a.jpg", "/P/Z.jpg"};
  SortImagePaths(cased);
  EXPECT_EQ(cased[1], "/P/Z.jpg");
}

TEST_F(ImageListTest, SequentialOrderIsTheListOrder) {
  for (const char* name : {"1.gif", "2.gif", "3.gif"})
    folder_.Write(name);
  BuildImageList(folder_.path());
  Settings().ChangeMode = 0;
  BuildShowOrder();
  EXPECT_EQ(ShowOrder(), (std::vector<std::int16_t>{0, 1, 2, 3}));
}

TEST_F(ImageListTest, RandomOrderDrawsTheRthUntakenIndex) {
  for (int i = 0; i < 5; ++i)
    folder_.Write(std::to_string(i) + ".gif");
  BuildImageList(folder_.path());
  Settings().ChangeMode = 1;
  // remaining 5, 4, 3, 2, 1 with these values gives r = 3, 4, 1, 2, 1:
  // untaken {1..5} -> 3; {1,2,4,5} -> 5; {1,2,4} -> 1; {2,4} -> 4; {2} -> 2.
  std::vector<double> draws{0.5, 0.99, 0.0, 0.5, 0.7};
  std::size_t next = 0;
  // The script has exactly one value per picture. The last place uses up a draw too, although just
  // one index is left, and a further draw would read past the end.
  SetRandomSource([&] { return draws[next++]; });
  BuildShowOrder();
  EXPECT_EQ(ShowOrder(), (std::vector<std::int16_t>{0, 3, 5, 1, 4, 2}));
  // A source at the very top of its range must not run past the last index.
  SetRandomSource([] { return 1.0; });
  // Here r would be remaining + 1 and is held at remaining, so each draw takes the highest untaken
  // index.
  BuildShowOrder();
  EXPECT_EQ(ShowOrder(), (std::vector<std::int16_t>{0, 5, 4, 3, 2, 1}));
}

TEST_F(ImageListTest, RandomOrderMatchesTheWalkAndIsAlwaysAPermutation) {
  for (int i = 0; i < 300; ++i)
    folder_.Write(std::to_string(i) + ".jpg");
  BuildImageList(folder_.path());
  // A mode other than 0 or 1 still gives a random order.
  Settings().ChangeMode = 7;
  for (unsigned seed = 0; seed < 20; ++seed) {
    // Two generators with the same seed yield the same draws, so the results agree only if both
    // versions use one draw per place and round it alike.
    std::mt19937_64 a(seed), b(seed);
    std::uniform_real_distribution<double> ua, ub;
    SetRandomSource([&] { return ua(a); });
    BuildShowOrder();
    EXPECT_EQ(ShowOrder(), LiteralShowOrder(300, [&] { return ub(b); })) << "seed " << seed;
  }
  SetRandomSource({});  // the clock-seeded generator
  BuildShowOrder();
  // These draws cannot be predicted, so the check is that the sorted order holds each index from 1
  // to 300 once.
  std::vector<std::int16_t> sorted(ShowOrder().begin() + 1, ShowOrder().end());
  std::sort(sorted.begin(), sorted.end());
  std::vector<std::int16_t> all(300);
  std::iota(all.begin(), all.end(), 1);
  EXPECT_EQ(sorted, all);
}

TEST_F(ImageListTest, OnePictureGivesOrderOne) {
  folder_.Write("only.gif");
  BuildImageList(folder_.path());
  Settings().ChangeMode = 1;
  BuildShowOrder();
  EXPECT_EQ(ShowOrder(), (std::vector<std::int16_t>{0, 1}));
}

TEST_F(ImageListTest, BuildStartedFromTheEventPumpWins) {
  for (int i = 0; i < 20; ++i)
    folder_.Write("first/" + std::to_string(i) + ".gif");
  folder_.Write("second/only.gif");
  int pumps = 0;
  bool nested = false;
  SetEventPump([&] {
    ++pumps;
    // Another handler (a kind change in the dialog) rebuilds the list mid-scan, once.
    if (!nested) {
      // Set before the inner build, because that build runs the pump as well and would otherwise
      // start another, without end.
      nested = true;
      BuildImageList(folder_ / "second");
    }
  });
  BuildImageList(folder_ / "first");
  EXPECT_TRUE(nested);
  // When the outer scan resumes it must notice that a newer build has finished and drop its own
  // findings instead of storing them over the newer list.
  EXPECT_EQ(Listed(), std::vector<std::string>{folder_ / "second/only.gif"});
  // The overtaken scan stopped at once instead of scanning on.
  EXPECT_LE(pumps, 3);

  // Without interference the same build lists its own folder.
  BuildImageList(folder_ / "first");
  // The pump is still installed, but the flag stays set, so it no longer starts a build.
  EXPECT_EQ(ImageCount(), 20);
}

TEST_F(ImageListTest, EventPumpRunsAtMostOncePerInterval) {
  for (int i = 0; i < 50; ++i)
    folder_.Write(std::to_string(i).append(".gif"));
  int pumps = 0;
  SetEventPump([&] { ++pumps; });
  ImageScan scan;
  scan.kindFlags = kAllKinds;
  // Long enough that no second call can fall due during the test; the first does not wait for the
  // interval.
  scan.pumpInterval = std::chrono::hours(1);
  ASSERT_TRUE(ScanFolder(folder_.path() + "/", scan).ok());
  EXPECT_EQ(pumps, 1);  // after the first entry only
  // A fresh scan starts without the paths and timing of the previous run.
  scan = ImageScan{};
  scan.kindFlags = kAllKinds;
  scan.pumpInterval = std::chrono::steady_clock::duration::zero();
  pumps = 0;
  ASSERT_TRUE(ScanFolder(folder_.path() + "/", scan).ok());
  EXPECT_EQ(pumps, 50);  // after every entry
}

TEST(PathTestsTest, FolderOfAndExistence) {
  EXPECT_EQ(FolderOf("/home/u/Music/song.mp3"), "/home/u/Music");
  // Directly under the root the slash itself is the folder and must be kept; elsewhere it is
  // dropped.
  EXPECT_EQ(FolderOf("/song.mp3"), "/");
  EXPECT_EQ(FolderOf("song.mp3"), "");
  EXPECT_EQ(FolderOf("/a/b/"), "/a/b");
  EXPECT_EQ(FolderOf(""), "");

  TempFolder folder;
  std::string file = folder.Write("song.mp3");
  EXPECT_TRUE(FileExists(file));
  EXPECT_TRUE(FileExists(file + "/"));  // one trailing "/" is dropped
  EXPECT_FALSE(FileExists(folder.path()));
  EXPECT_FALSE(FileExists(folder / "missing.mp3"));
  EXPECT_FALSE(FileExists(""));
  // Opening a pipe for reading waits for a writer, so the check has to find out the file's type
  // without such an open.
  ASSERT_EQ(mkfifo((folder / "pipe").c_str(), 0600), 0);
  EXPECT_FALSE(FileExists(folder / "pipe"));  // and it does not hang

  EXPECT_TRUE(FolderExists(folder.path()));
  EXPECT_TRUE(FolderExists(file));  // a file of that name counts too
  EXPECT_FALSE(FolderExists(folder / "missing"));
  EXPECT_FALSE(FolderExists(""));
}

}  // namespace
}  // namespace nubika::startup
