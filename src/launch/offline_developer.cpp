#include "launch/offline_developer.hpp"

#include "i18n/i18n.hpp"

namespace corvane::launch {

namespace {

// The first `limit` characters of UTF-8 text, and whether anything was cut.
std::pair<std::string_view, bool> first_characters(std::string_view text, std::size_t limit) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (count == limit) return {text.substr(0, i), true};
    ++count;
  }
  return {text, false};
}

}  // namespace

std::string offline_check_failed_text(std::string_view reason) {
  auto [shown, cut] = first_characters(reason, 500);
  std::string details(shown);
  if (cut) details += "\xE2\x80\xA6";
  return i18n::format(
      "The game failed to start while checking support for offline developer play. Repeat your corvane-launcher "
      "developer-install command, rebuild this build\xE2\x80\x99s native mods with native-build, then try Play again. "
      "If it still fails, report this message on the Corvane Discord (linked in the launcher).\nDetails: {reason}",
      {{"reason", details}});
}

void make_offline_developer_command(Command& command) {
  command.args.push_back("--developer-single-player");
  for (const char* name : {"CORVANE_SESSION_FILE", "CORVANE_ACCOUNT_SESSIONS", "CORVANE_LAUNCHER_EXE"})
    command.env.push_back({name, std::nullopt});
}

}  // namespace corvane::launch
