#pragma once

// The question put to the player before a pack is updated.

#include <functional>
#include <optional>
#include <string>

namespace corvane::pack_update {

// The body the pack update passes with its question.
inline constexpr std::string_view java_mods_body = "Features that use optional Java mods may be missing in Corvane.";

// Puts a question (with its body and confirming button) to the player and waits; none when it
// could not be delivered or was dropped unanswered.
using Ask =
    std::function<std::optional<bool>(const std::string& question, const std::string& body, const std::string& button)>;

class ConfirmUpdate {
 public:
  ConfirmUpdate(std::string pack, std::string instance, Ask ask);
  // "Update {pack} to {version} in {instance}?": true only when the player confirms.
  bool operator()(const std::string& version, const std::string& body) const;

 private:
  std::string pack_, instance_;
  Ask ask_;
};

}  // namespace corvane::pack_update
