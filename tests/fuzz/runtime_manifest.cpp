// A Java runtime manifest. Whatever it lists, every file and folder lands inside the runtime
// folder, nothing lies below one of its links, and every link, followed as the kernel
// follows it (links within links included), stays inside the folder.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/base/assert.hpp"
#include "corvane/base/text.hpp"
#include "mojang/mojang.hpp"

namespace {

namespace fs = std::filesystem;
using Parts = std::vector<std::string>;
using Links = std::map<Parts, std::string>;

Parts parts_of(const fs::path& relative) {
  Parts parts;
  for (const auto& part : relative) parts.push_back(part.string());
  return parts;
}

// Where `target` leads from the folder `at`; none once it climbs above the runtime folder.
// A loop ends the walk where it stands, as the kernel's ELOOP would.
std::optional<Parts> resolve(const Links& links, Parts at, std::string_view target, int& budget) {
  if (!target.empty() && target.front() == '/') return std::nullopt;
  for (auto part : corvane::text::split(target, '/')) {
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (at.empty()) return std::nullopt;
      at.pop_back();
      continue;
    }
    at.emplace_back(part);
    auto link = links.find(at);
    if (link == links.end()) continue;
    if (--budget < 0) return at;
    at.pop_back();
    auto next = resolve(links, at, link->second, budget);
    if (!next) return std::nullopt;
    at = std::move(*next);
  }
  return at;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corvane;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  static const fs::path target = "/runtime/java-runtime-gamma";
  auto plan = mojang::runtime_plan(text, "java-runtime-gamma", target);
  if (!plan) return 0;

  Links links;
  for (const auto& link : plan->links) links[parts_of(link.key)] = link.target;
  // The folder an entry is written into is the one its path names, not one a link leads to.
  auto written_where_named = [&](const fs::path& path) {
    const auto relative = path.lexically_relative(target);
    CORVANE_ASSERT(!relative.empty() && *relative.begin() != "..", "an entry outside the runtime folder");
    Parts folder = parts_of(relative.parent_path());
    int budget = 40;
    auto reached = resolve(links, {}, relative.parent_path().generic_string(), budget);
    CORVANE_ASSERT(reached && *reached == folder, "an entry below a link");
  };
  for (const auto& job : plan->files) written_where_named(job.path);
  for (const auto& folder : plan->folders) written_where_named(folder);
  for (const auto& link : plan->links) {
    written_where_named(target / link.key);
    int budget = 40;
    CORVANE_ASSERT(resolve(links, parts_of(link.key.parent_path()), link.target, budget).has_value(),
                   "a link that leads out of the runtime folder");
  }
  return 0;
}
