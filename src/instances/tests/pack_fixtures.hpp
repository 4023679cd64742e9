#pragma once

// The smallest pack.json texts that read as a whole record of each kind.

#include <string>

namespace corvane::instances::test_packs {

inline std::string installed_json(const std::string& id, const std::string& name) {
  return R"({"id": ")" + id + R"(", "name": ")" + name + R"(", "version": "1.0", "sha256": "ab", "mods": []})";
}

inline std::string ported_json(const std::string& name) {
  return R"({"name": ")" + name +
         R"(", "format": "mrpack", "minecraft": "1.21.1", "loader": "", "loader_version": "", "files": [], "overrides": {}})";
}

}  // namespace corvane::instances::test_packs
