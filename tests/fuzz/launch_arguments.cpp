// A version record as the game's command sees it: the class path stays below the game data
// root with the client jar last, and every argument array and placeholder fill ends.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "corvane/base/assert.hpp"
#include "java_launch/arguments.hpp"
#include "java_launch/version_record.hpp"
#include "mojang/mojang.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corvane;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto record = mojang::parse_ordered_json(text);
  if (!record) return 0;
  static const std::filesystem::path root = "/game";
  if (auto entries = java_launch::class_path(*record, root, java_launch::os_name)) {
    CORVANE_ASSERT(!entries->empty(), "a class path without the client jar");
    CORVANE_ASSERT(entries->back().string().starts_with("/game/versions/"), "the client jar outside the versions folder");
    for (const auto& entry : *entries) {
      CORVANE_ASSERT(entry.string().starts_with("/game/"), "a class path entry outside the game data root");
      for (const auto& part : entry) CORVANE_ASSERT(part != "..", "a class path entry that climbs");
    }
  }
  const java_launch::Placeholders table{{"a", "${a}"}, {"classpath", "x"}};
  const std::vector<std::string> features{"has_custom_resolution"};
  if (record->is_object() && record->contains("arguments") && (*record)["arguments"].is_object()) {
    for (const char* kind : {"game", "jvm"}) {
      auto it = (*record)["arguments"].find(kind);
      if (it == (*record)["arguments"].end()) continue;
      for (const auto& word : java_launch::collect_arguments(*it, java_launch::os_name, features))
        (void)java_launch::substitute_placeholders(word, table);
    }
  }
  (void)java_launch::split_server_address(text.substr(0, 64));
  (void)java_launch::library_key(*record);
  return 0;
}
