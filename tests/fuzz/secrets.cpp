// The secrets record as the keychain gives it back, from any bytes: what parses comes back the
// same through its compact form, and no error quotes a value.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "account/secrets.hpp"
#include "corvane/base/assert.hpp"
#include "corvane/base/text.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corvane;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto secrets = account::parse_secrets(text);
  if (!secrets) {
    const auto quote = secrets.error().find('"');
    CORVANE_ASSERT(quote == std::string::npos || secrets.error().substr(quote, 5) == "\"…\"",
                   "a reader error quotes a value");
    return 0;
  }
  if (!text::valid_utf8(text)) return 0;
  auto again = account::parse_secrets(account::secrets_json(*secrets));
  CORVANE_ASSERT(again.has_value(), again.error().c_str());
  CORVANE_ASSERT(*again == *secrets, "the secrets changed through a save and a load");
  return 0;
}
