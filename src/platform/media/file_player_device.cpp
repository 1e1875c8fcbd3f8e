/*
 * Carries out play, stop, status and set for one opened music file by turning them into calls on
 * its MusicStream. Play and stop change started_ and stoppedAt_; the mode and position answers go
 * through Playing and PositionSeconds, which notice only when asked that the stream has ended by
 * itself. Between such calls started_ can be out of date, so new code should ask Playing instead
 * of reading it.
 */
#include "platform/media/file_player_device.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "platform/media/media_errors.h"

namespace nubika::media {
namespace {

bool IsKeyword(const CommandWord& word, std::string_view keyword) {
  return !word.quoted && SameWord(word.text, keyword);
}

// Rounds to the nearest millisecond and turns a negative time into 0.
std::string Milliseconds(double seconds) {
  return std::to_string(static_cast<long long>(std::llround(std::max(0.0, seconds) * 1000.0)));
}

}  // namespace

// Has a side effect: the first call after the stream has ended clears started_ and moves
// stoppedAt_ to the file's length, or leaves stoppedAt_ alone if the length is unknown.
bool FilePlayerDevice::Playing() {
  if (started_ && !stream_->Playing()) {
    // The file has played to its end.
    started_ = false;
    stoppedAt_ = stream_->LengthSeconds().value_or(stoppedAt_);
  }
  return started_;
}

double FilePlayerDevice::PositionSeconds() {
  if (Playing()) return stream_->PositionSeconds().value_or(0.0);
  return stoppedAt_;
}

std::uint32_t FilePlayerDevice::Execute(std::string_view verb, std::span<const CommandWord> args,
                                        std::string& answer) {
  if (SameWord(verb, "play")) {
    double from = PositionSeconds();
    if (!args.empty()) {
      if (!IsKeyword(args[0], "from")) return kMediaUnrecognizedKeyword;
      if (args.size() < 2) return kMediaMissingParameter;
      if (args.size() > 2) return kMediaUnrecognizedKeyword;
      const std::string& text = args[1].text;
      long long ms = 0;
      // from_chars stops at the first character that is no digit, so the whole text must have been
      // used up: "1500" becomes 1.5 seconds, while "15s", "-1" and a number too big for long long
      // are bad positions.
      const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), ms);
      if (ec != std::errc() || end != text.data() + text.size() || ms < 0) {
        return kMediaBadPosition;
      }
      from = static_cast<double>(ms) / 1000.0;
      // A start exactly at the end is still in range, and a stream that cannot tell its length
      // skips the check.
      if (const auto length = stream_->LengthSeconds(); length && from > *length) {
        return kMediaOutOfRange;
      }
    } else if (Playing()) {
      // Already running: the stream is left undisturbed, not started again at its current
      // position.
      return kMediaOk;
    }
    if (!stream_->Play(from).ok()) return kMediaNoOutput;
    started_ = true;
    return kMediaOk;
  }
  if (SameWord(verb, "stop")) {
    if (!args.empty()) return kMediaUnrecognizedKeyword;
    // The position must be taken first: once started_ is false, PositionSeconds returns the old
    // stoppedAt_ and the place reached is lost.
    stoppedAt_ = PositionSeconds();
    stream_->Stop();
    started_ = false;
    return kMediaOk;
  }
  if (SameWord(verb, "status")) {
    if (args.empty()) return kMediaMissingParameter;
    if (args.size() == 1 && IsKeyword(args[0], "mode")) {
      answer = Playing() ? "playing" : "stopped";
      return kMediaOk;
    }
    if (args.size() == 1 && IsKeyword(args[0], "position")) {
      answer = Milliseconds(PositionSeconds());
      return kMediaOk;
    }
    if (args.size() == 1 && IsKeyword(args[0], "length")) {
      answer = Milliseconds(stream_->LengthSeconds().value_or(0.0));
      return kMediaOk;
    }
    if (args.size() == 2 && IsKeyword(args[0], "time") && IsKeyword(args[1], "format")) {
      answer = "milliseconds";
      return kMediaOk;
    }
    return kMediaUnrecognizedKeyword;
  }
  if (SameWord(verb, "set")) {
    if (args.size() == 3 && IsKeyword(args[0], "time") && IsKeyword(args[1], "format")) {
      return IsKeyword(args[2], "milliseconds") || IsKeyword(args[2], "ms")
                 ? kMediaOk
                 : kMediaUnsupportedFormat;
    }
    return args.empty() ? kMediaMissingParameter : kMediaUnrecognizedKeyword;
  }
  return kMediaUnrecognizedCommand;
}

}  // namespace nubika::media
