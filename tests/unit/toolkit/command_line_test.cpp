// The screen-saver switches and window ids as Main reads them.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "startup/main.h"

namespace nubika::startup {
namespace {

struct SwitchCase {
  std::vector<std::string> args;
  const char* env;  // $XSCREENSAVER_WINDOW, or nullptr
  LaunchMode mode;
  bool hideCursor;
  std::optional<std::uint32_t> window;
  bool root;
};

class SwitchTest : public ::testing::TestWithParam<SwitchCase> {};

TEST_P(SwitchTest, PicksTheMode) {
  const SwitchCase& c = GetParam();
  const Launch launch = ParseLaunch(c.args, c.env);
  const std::string line = JoinCommandLine(c.args);
  EXPECT_EQ(launch.mode, c.mode) << line;
  EXPECT_EQ(launch.hideCursor, c.hideCursor) << line;
  EXPECT_EQ(launch.window, c.window) << line;
  EXPECT_EQ(launch.root, c.root) << line;
}

using M = LaunchMode;
constexpr auto none = std::nullopt;

INSTANTIATE_TEST_SUITE_P(
    CommandLines, SwitchTest,
    ::testing::Values(
        // The saver: a slash or minus and s in either case hide the cursor; nothing at all
        // leaves it; a lone "s" has an empty mode letter but is not empty, so nothing happens.
        SwitchCase{{"/s"}, nullptr, M::Saver, true, none, false},
        SwitchCase{{"/S"}, nullptr, M::Saver, true, none, false},
        SwitchCase{{"-s"}, nullptr, M::Saver, true, none, false},
        SwitchCase{{"/saver"}, nullptr, M::Saver, true, none, false},
        SwitchCase{{}, nullptr, M::Saver, false, none, false},
        SwitchCase{{"s"}, nullptr, M::Nothing, false, none, false},
        // The dialog, with or without the number of a parent window, which is ignored.
        SwitchCase{{"/c"}, nullptr, M::Configure, false, none, false},
        SwitchCase{{"/C:1234"}, nullptr, M::Configure, false, none, false},
        SwitchCase{{"-c"}, nullptr, M::Configure, false, none, false},
        SwitchCase{{"/a"}, nullptr, M::Password, false, none, false},
        SwitchCase{{"/A", "99"}, nullptr, M::Password, false, none, false},
        SwitchCase{{"/x"}, nullptr, M::Nothing, false, none, false},
        SwitchCase{{"/"}, nullptr, M::Nothing, false, none, false},
        // The preview: the id starts at the fourth character of the joined command line.
        SwitchCase{{"/p", "1234"}, nullptr, M::Preview, false, 1234u, false},
        SwitchCase{{"/P:1234"}, nullptr, M::Preview, false, 1234u, false},
        SwitchCase{{"-p", "0x1a00007"}, nullptr, M::Preview, false, 0x1a00007u, false},
        SwitchCase{{"/p", "  77abc"}, nullptr, M::Preview, false, 77u, false},
        SwitchCase{{"/p"}, nullptr, M::Preview, false, none, false},
        SwitchCase{{"/p", "window"}, nullptr, M::Preview, false, none, false},
        // The screen-saver daemon's conventions take precedence over the switches.
        SwitchCase{{"-window-id", "0x400007"}, nullptr, M::HostedSaver, false, 0x400007u, false},
        SwitchCase{{"-window-id", "4194311"}, nullptr, M::HostedSaver, false, 4194311u, false},
        SwitchCase{{"-window-id", "12x"}, nullptr, M::HostedSaver, false, none, false},
        SwitchCase{{"-window-id"}, nullptr, M::HostedSaver, false, none, false},
        SwitchCase{{"-root"}, nullptr, M::HostedSaver, false, none, true},
        SwitchCase{{"-root"}, "", M::HostedSaver, false, none, true},
        SwitchCase{{"-root"}, "0x2c00003", M::HostedSaver, false, 0x2c00003u, false},
        SwitchCase{{"-root"}, "junk", M::HostedSaver, false, none, false},
        SwitchCase{
            {"-fps", "-window-id", "99", "-root"}, nullptr, M::HostedSaver, false, 99u, false},
        // The variable alone changes nothing: the daemon starts its hacks with -root.
        SwitchCase{{"/s"}, "0x2c00003", M::Saver, true, none, false}));

struct NumberCase {
  const char* text;
  std::optional<std::uint32_t> value;
};

class WindowNumberTest : public ::testing::TestWithParam<NumberCase> {};

TEST_P(WindowNumberTest, ReadsOnlyNumbersThatCanNameAWindow) {
  EXPECT_EQ(ParseWindowNumber(GetParam().text), GetParam().value) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Numbers, WindowNumberTest,
    ::testing::Values(
        NumberCase{"1234", 1234u}, NumberCase{"   1234", 1234u}, NumberCase{"1234 5678", 1234u},
        NumberCase{"12ab", 12u}, NumberCase{"0x1A00007", 0x1a00007u},
        NumberCase{"0Xffffffff", 0xffffffffu}, NumberCase{"4294967295", 4294967295u},
        // Fractions round to the nearest whole number, ties to even.
        NumberCase{"1234.4", 1234u}, NumberCase{"1234.6", 1235u}, NumberCase{"1234.5", 1234u},
        NumberCase{"1235.5", 1236u}, NumberCase{"1234.50001", 1235u}, NumberCase{"7.", 7u},
        // Nothing that could not name a window.
        NumberCase{"", std::nullopt}, NumberCase{"   ", std::nullopt},
        NumberCase{"abc", std::nullopt}, NumberCase{"0", std::nullopt},
        NumberCase{"0.4", std::nullopt}, NumberCase{"-5", std::nullopt},
        NumberCase{"0x", std::nullopt}, NumberCase{".", std::nullopt},
        NumberCase{"4294967296", std::nullopt}, NumberCase{"4294967295.5", std::nullopt},
        NumberCase{"0x100000000", std::nullopt},
        NumberCase{"99999999999999999999999", std::nullopt}));

TEST(ModeLetterTest, IsTheSecondCharacterUpperCased) {
  EXPECT_EQ(ModeLetter(""), '\0');
  EXPECT_EQ(ModeLetter("s"), '\0');
  EXPECT_EQ(ModeLetter("/s"), 'S');
  EXPECT_EQ(ModeLetter("xp 12"), 'P');  // the first character is never looked at
  EXPECT_EQ(ModeLetter("/é"), '\xC3');  // a byte outside ASCII stays as it is
}

}  // namespace
}  // namespace nubika::startup
