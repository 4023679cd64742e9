// The signature file beside a mirror catalogue (base64 lines), checked against a fixed
// catalogue and key; the same bytes also read as a key list.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "backend/signatures.hpp"
#include "mirror_catalog/mirror_catalog.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corvane;
  // The seed "signed" in the corpus is this catalogue signed with this key's private half.
  static const std::string catalog = R"({"format":1,"seq":5,"issued_at":"2026-12-01T10:00:00Z"})";
  static const std::optional<std::string> keys = "# fuzz\nOLk4Ym9FZdac7boWNiWJfp70L/kM6bnmYor+ofJLo0A=\n";
  const std::string_view signature(reinterpret_cast<const char*>(data), size);
  (void)mirror_catalog::verify_signature(catalog, signature, keys);
  (void)backend::parse_key_lines(signature);
  return 0;
}
