// The mirror catalogue's bytes, as a download or a staged file gives them, against one
// built-in release and two pinned files, so that the rules that consult them are reached.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/base/text.hpp"
#include "mirror_catalog/mirror_catalog.hpp"
#include "release_mirror/maker.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corvane;
  static const std::vector<release_mirror::BuiltInRelease> built_in{
      {"nightly", "nightly-2026-11-22-f1bb66f", std::string(64, 'c') + "  corvane-linux.tar.gz\n", "SHA256SUMS.v2.sig",
       "c2ln\n", "2026-11-22T21:01:10Z"}};
  static const std::string index_url = maker::mods_pages_prefix() + "index.json";
  static const std::string pinned =
      std::string(64, 'd') + " 5 mods/pages/mod.jar\n" + std::string(64, 'e') + " 7 mods/pages/index.json";
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  (void)mirror_catalog::parse_catalog(bytes, built_in, pinned, index_url);
  (void)text::lossy_utf8(bytes);
  return 0;
}
