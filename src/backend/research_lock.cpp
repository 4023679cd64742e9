#include "backend/research_lock.hpp"

#include "corvane/base/files.hpp"
#include "corvane/base/json_record.hpp"

namespace corvane::backend {

namespace {

// A lock record is a few hundred bytes; anything near this is not one.
constexpr std::uint64_t max_bytes = 4 * 1024 * 1024;

std::optional<nlohmann::json> read_document(const std::filesystem::path& folder) {
  auto text = files::read_raw(folder / "research-lock.json", max_bytes);
  if (!text) return std::nullopt;
  auto document = json::parse_strict<nlohmann::json>(*text);
  if (!document) return std::nullopt;
  return std::move(*document);
}

}  // namespace

nlohmann::json research_lock_value(const nlohmann::json& document, std::string_view member) {
  if (!document.is_object()) return nullptr;
  auto minecraft = document.find("minecraft");
  if (minecraft == document.end() || !minecraft->is_object()) return nullptr;
  auto value = minecraft->find(std::string(member));
  if (value == minecraft->end()) return nullptr;
  return *value;
}

std::optional<std::pair<std::string, std::string>> research_lock_game_and_server(const std::filesystem::path& folder) {
  auto document = read_document(folder);
  if (!document) return std::nullopt;
  auto version = research_lock_value(*document, "version");
  auto server = research_lock_value(*document, "server_sha1");
  if (!version.is_string() || !server.is_string()) return std::nullopt;
  return std::pair(version.get<std::string>(), server.get<std::string>());
}

std::optional<std::array<nlohmann::json, 3>> research_lock_fields(const std::filesystem::path& folder) {
  auto document = read_document(folder);
  if (!document) return std::nullopt;
  return std::array{research_lock_value(*document, "version"), research_lock_value(*document, "client_sha1"),
                    research_lock_value(*document, "server_sha1")};
}

}  // namespace corvane::backend
