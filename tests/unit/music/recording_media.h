// A media port that records every call and answers from a script, for tests of the music rules.
#pragma once

#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/media/media_port.h"

namespace nubika::music::testing {

struct SentCommand {
  std::string command;
  std::size_t answerLength = 0;  // 0: sent without an answer buffer
  bool operator==(const SentCommand&) const = default;
};

struct Reply {
  std::uint32_t result = 0;
  std::string answer;
};

class RecordingMedia final : public media::MediaPort {
 public:
  // Answers by command; commands without a scripted reply succeed with an empty answer.
  std::map<std::string, std::vector<Reply>> script;  // replies are used in turn, the last repeats
  std::map<std::uint32_t, std::string> errorTexts;
  std::uint32_t deviceCount = 1;

  std::vector<SentCommand> sent;
  struct SoundCall {
    std::optional<std::string> name;
    std::uint32_t flags = 0;
    bool operator==(const SoundCall&) const = default;
  };
  std::vector<SoundCall> sounds;

  std::vector<std::string> Commands() const {
    std::vector<std::string> out;
    for (const SentCommand& s : sent)
      out.push_back(s.command);
    return out;
  }

  std::uint32_t SendString(std::string_view command, std::span<char> answer) override {
    sent.push_back({std::string(command), answer.size()});
    Reply reply;
    if (auto found = script.find(std::string(command)); found != script.end()) {
      auto& replies = found->second;
      std::size_t& turn = turns_[found->first];
      reply = replies[std::min(turn, replies.size() - 1)];
      ++turn;
    }
    if (!answer.empty()) {
      const std::size_t n = std::min(reply.answer.size(), answer.size() - 1);
      std::memcpy(answer.data(), reply.answer.data(), n);
      answer[n] = '\0';
    }
    return reply.result;
  }

  bool GetErrorString(std::uint32_t code, std::span<char> text) override {
    auto found = errorTexts.find(code);
    if (found == errorTexts.end() || text.empty()) return false;
    const std::size_t n = std::min(found->second.size(), text.size() - 1);
    std::memcpy(text.data(), found->second.data(), n);
    text[n] = '\0';
    return true;
  }

  bool PlaySound(const char* name, std::uint32_t flags) override {
    sounds.push_back({name ? std::optional<std::string>(name) : std::nullopt, flags});
    return true;
  }

  std::uint32_t WaveOutDeviceCount() override { return deviceCount; }

 private:
  std::map<std::string, std::size_t> turns_;
};

}  // namespace nubika::music::testing
