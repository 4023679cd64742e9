// accounts.json from any bytes. A list that parses is written and read again and must come
// back the same, without the old offline names, which are never written.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "account/accounts_file.hpp"
#include "corvane/base/assert.hpp"
#include "corvane/base/text.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corvane;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto accounts = account::parse_accounts(text);
  if (!accounts || !text::valid_utf8(text)) return 0;
  auto again = account::parse_accounts(account::accounts_text(*accounts));
  CORVANE_ASSERT(again.has_value(), again.error().c_str());
  accounts->offline.clear();
  CORVANE_ASSERT(*again == *accounts, "the account list changed through a save and a load");
  (void)accounts->find(text);
  return 0;
}
