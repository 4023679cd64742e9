#include <libxml/parser.h>
#include <libxml/tree.h>

#include <fmt/format.h>

#include <algorithm>
#include <memory>
#include <optional>

#include "corvane/base/shared_library.hpp"
#include "corvane/base/text.hpp"
#include "corvane/sonames.hpp"
#include "loaders/loaders.hpp"
#include "mojang/mojang.hpp"

namespace corvane::loaders {

namespace {

// The XML parser is opened when a Forge or NeoForge list is first read, not at every start.
struct Xml {
  decltype(&xmlReadMemory) read_memory = nullptr;
  decltype(&xmlFreeDoc) free_doc = nullptr;
  decltype(&xmlDocGetRootElement) root_element = nullptr;
  decltype(&xmlNodeGetContent) node_content = nullptr;
  // The library's deallocator is a variable holding a function.
  xmlFreeFunc* free = nullptr;
};

std::expected<const Xml*, std::string> xml_library() {
  static SharedLibrary shared(CORVANE_SONAME_LIBXML2);
  static const std::optional<Xml> api = []() -> std::optional<Xml> {
    Xml out;
    out.read_memory = shared.symbol<decltype(out.read_memory)>("xmlReadMemory");
    out.free_doc = shared.symbol<decltype(out.free_doc)>("xmlFreeDoc");
    out.root_element = shared.symbol<decltype(out.root_element)>("xmlDocGetRootElement");
    out.node_content = shared.symbol<decltype(out.node_content)>("xmlNodeGetContent");
    out.free = shared.symbol<xmlFreeFunc*>("xmlFree");
    if (!out.read_memory || !out.free_doc || !out.root_element || !out.node_content || !out.free || !*out.free)
      return std::nullopt;
    return out;
  }();
  if (!api) return std::unexpected(fmt::format("Could not load the XML parser: {}", shared.error()));
  return &*api;
}

}  // namespace

std::expected<std::vector<std::string>, std::string> metadata_versions(std::string_view xml, std::string_view address) {
  auto library = xml_library();
  if (!library) return std::unexpected(library.error());
  const Xml& api = **library;
  // No network, no entity expansion: the document is outside input.
  const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
  std::unique_ptr<xmlDoc, decltype(api.free_doc)> document(
      api.read_memory(xml.data(), static_cast<int>(std::min<std::size_t>(xml.size(), 1 << 30)), "maven-metadata.xml",
                      nullptr, options),
      api.free_doc);
  if (!document) return std::unexpected(fmt::format("{} is not a Maven metadata document", address));
  auto child = [](xmlNode* parent, std::string_view name) -> xmlNode* {
    for (xmlNode* node = parent ? parent->children : nullptr; node; node = node->next)
      if (node->type == XML_ELEMENT_NODE && name == reinterpret_cast<const char*>(node->name)) return node;
    return nullptr;
  };
  std::vector<std::string> versions;
  xmlNode* list = child(child(api.root_element(document.get()), "versioning"), "versions");
  for (xmlNode* node = list ? list->children : nullptr; node; node = node->next) {
    if (node->type != XML_ELEMENT_NODE || std::string_view("version") != reinterpret_cast<const char*>(node->name))
      continue;
    std::unique_ptr<xmlChar, xmlFreeFunc> content(api.node_content(node), *api.free);
    if (content) versions.emplace_back(text::trim(reinterpret_cast<const char*>(content.get())));
  }
  return versions;
}

namespace {

// "1.21.1" gives "21.1.", "1.21" gives "21.0.": NeoForge numbers its versions after the game's.
std::optional<std::string> neoforge_prefix(std::string_view minecraft) {
  const auto parts = text::split(minecraft, '.');
  if (parts.size() < 2 || parts.size() > 3 || parts[0] != "1") return std::nullopt;
  for (auto part : parts)
    if (!text::parse_u64(part)) return std::nullopt;
  return fmt::format("{}.{}.", parts[1], parts.size() == 3 ? parts[2] : "0");
}

}  // namespace

std::expected<std::vector<LoaderVersion>, std::string> forge_versions(LoaderKind kind,
                                                                      std::string_view minecraft_version,
                                                                      const sources::Fetcher& fetcher) {
  const bool old_neoforge = kind == LoaderKind::neoforge && minecraft_version == "1.20.1";
  const std::string repository =
      kind == LoaderKind::forge ? fmt::format("{}/net/minecraftforge/forge", forge_repository())
                                : fmt::format("{}/net/neoforged/{}", neoforge_repository(),
                                              old_neoforge ? "forge" : "neoforge");
  const std::string address = repository + "/maven-metadata.xml";
  auto body = fetcher.fetch(address);
  if (!body) return std::unexpected(body.error());
  auto versions = metadata_versions(*body, address);
  if (!versions) return std::unexpected(versions.error());

  std::vector<LoaderVersion> list;
  if (kind == LoaderKind::forge || old_neoforge) {
    // "1.20.1-47.2.0": the game's version, then the loader's.
    const std::string prefix = fmt::format("{}-", minecraft_version);
    for (const auto& version : *versions)
      if (version.starts_with(prefix) && version.size() > prefix.size())
        list.push_back({version.substr(prefix.size()), false});
  } else if (auto prefix = neoforge_prefix(minecraft_version)) {
    for (const auto& version : *versions)
      if (version.starts_with(*prefix)) list.push_back({version, version.find('-') == std::string::npos});
  }

  if (kind == LoaderKind::forge) {
    // Forge marks its stable builds in its promotions: the recommended one, else none.
    auto promotions = fetcher.fetch(repository + "/promotions_slim.json");
    if (promotions) {
      auto parsed = mojang::parse_json(text::lossy_utf8(*promotions));
      if (parsed && parsed->is_object() && parsed->contains("promos") && (*parsed)["promos"].is_object()) {
        const auto& promos = (*parsed)["promos"];
        auto recommended = promos.find(fmt::format("{}-recommended", minecraft_version));
        if (recommended != promos.end() && recommended->is_string())
          for (auto& entry : list) entry.stable = entry.version == recommended->get<std::string>();
      }
    }
  } else if (old_neoforge) {
    for (auto& entry : list) entry.stable = entry.version.find('-') == std::string::npos;
  }
  std::stable_sort(list.begin(), list.end(),
                   [](const LoaderVersion& a, const LoaderVersion& b) { return newer_version(a.version, b.version); });
  return list;
}

}  // namespace corvane::loaders
