/*
 * Checks where the settings file is placed: a path given by the environment comes first, then the
 * program's folder if it is writable, then the user's configuration folder. The rule itself is
 * checked with literal arguments, while the functions that consult the environment and the disk
 * run against the real process. Environment variables belong to the whole process, so ScopedEnv
 * changes them for the length of a block and restores them when it ends.
 */
#include "platform/os/paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <optional>

#include "temp_folder.h"

namespace nubika::os {
namespace {

// Sets an environment variable for one test and puts the old value back afterwards.
class ScopedEnv {
 public:
  // A null value removes the variable for the scope, which is not the same as setting it to an
  // empty string.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    // Copied before the change, because setenv and unsetenv may invalidate the buffer that getenv
    // returned.
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  // Kept as a pointer, not a copy, so the name must outlive this object; the tests pass string
  // literals.
  const char* name_;
  std::optional<std::string> old_;
};

TEST(PathsTest, SettingsFilePlacementRule) {
  EXPECT_EQ(ChooseSettingsFile("/t/x.ini", "/opt/n", true, "/h/.config/nubika", "ヌビカ.ini"),
            "/t/x.ini");
  EXPECT_EQ(ChooseSettingsFile("", "/opt/n", true, "/h/.config/nubika", "ヌビカ.ini"),
            "/opt/n/ヌビカ.ini");
  EXPECT_EQ(ChooseSettingsFile("", "/usr/bin", false, "/h/.config/nubika", "ヌビカ.ini"),
            "/h/.config/nubika/ヌビカ.ini");
  // The root folder already ends in a slash, so the join must not give "//ヌビカ.ini".
  EXPECT_EQ(ChooseSettingsFile("", "/", true, "", "ヌビカ.ini"), "/ヌビカ.ini");
  EXPECT_EQ(ChooseSettingsFile("", "", false, "", "ヌビカ.ini"), "");
}

TEST(PathsTest, ProgramFolderHoldsThisTest) {
  Result<std::string> folder = ProgramFolder();
  ASSERT_TRUE(folder.ok());
  EXPECT_EQ(folder->front(), '/');
  // No trailing slash, since callers append "/" and a name themselves.
  EXPECT_NE(folder->back(), '/');
  struct stat st {};
  // Needs the test executable to be called startup_test.
  EXPECT_EQ(stat((*folder + "/startup_test").c_str(), &st), 0);
}

TEST(PathsTest, ConfigFolderFollowsXdgThenHome) {
  {
    ScopedEnv xdg("XDG_CONFIG_HOME", "/x/cfg");
    EXPECT_EQ(*ConfigFolder(), "/x/cfg/nubika");
  }
  {
    ScopedEnv xdg("XDG_CONFIG_HOME", "relative");  // ignored, as the base-directory rules say
    ScopedEnv home("HOME", "/home/someone");
    EXPECT_EQ(*ConfigFolder(), "/home/someone/.config/nubika");
  }
}

TEST(PathsTest, EnvironmentNamesTheSettingsFile) {
  {
    ScopedEnv settings("NUBIKA_SETTINGS", "/tmp/elsewhere.ini");
    EXPECT_EQ(*SettingsFilePath("ヌビカ.ini"), "/tmp/elsewhere.ini");
  }
  // Removed, so that a value inherited from the developer's shell cannot bypass the placement rule
  // below.
  ScopedEnv settings("NUBIKA_SETTINGS", nullptr);
  Result<std::string> path = SettingsFilePath("ヌビカ.ini");
  ASSERT_TRUE(path.ok());
  std::string program = *ProgramFolder();
  // Which branch applies depends on where the test runs, so the expectation is worked out from the
  // same building blocks.
  std::string expected =
      FolderIsWritable(program) ? program + "/ヌビカ.ini" : *ConfigFolder() + "/ヌビカ.ini";
  EXPECT_EQ(*path, expected);
}

TEST(PathsTest, CreateFolderTreeMakesEveryLevel) {
  startup::testing::TempFolder folder;
  std::string deep = folder / "a/b/c";
  ASSERT_TRUE(CreateFolderTree(deep).ok());
  EXPECT_TRUE(FolderIsWritable(deep));
  // A tree that already exists counts as success, with or without a trailing slash.
  EXPECT_TRUE(CreateFolderTree(deep + "/").ok());
  // A regular file cannot stand in for a folder, either as the last level or in the middle of the
  // path.
  std::string file = folder.Write("file");
  EXPECT_FALSE(CreateFolderTree(file).ok());
  EXPECT_FALSE(CreateFolderTree(file + "/below").ok());
  EXPECT_FALSE(FolderIsWritable(file));
}

}  // namespace
}  // namespace nubika::os
