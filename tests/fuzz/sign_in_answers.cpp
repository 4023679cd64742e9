// The answers of the sign-in services, from any bytes: the first two bytes are the HTTP status,
// the rest the body. Every reader gives a value or a sentence; what it gives keeps its rules.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "account/msa.hpp"
#include "account/xbox.hpp"
#include "corvane/base/assert.hpp"
#include "corvane/base/text.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corvane;
  if (size < 2) return 0;
  const int status = (data[0] << 8 | data[1]) % 600;
  const std::string_view body(reinterpret_cast<const char*>(data) + 2, size - 2);
  const auto answer = account::service_answer(status, body);

  if (auto code = account::read_device_code(answer)) {
    CORVANE_ASSERT(code->interval >= 1 && code->interval <= 60, "a poll interval outside 1 to 60 seconds");
  } else {
    CORVANE_ASSERT(!code.error().empty(), "a refusal without a sentence");
  }
  (void)account::read_token_answer(answer);
  CORVANE_ASSERT(!account::oauth_error_text(answer).empty(), "a refusal without a sentence");
  if (auto xsts = account::read_xsts_answer(answer)) CORVANE_ASSERT(status == 200, "XSTS accepted without 200");
  if (auto profile = account::read_profile_answer(answer); profile) {
    if (auto* found = std::get_if<account::MinecraftProfile>(&*profile))
      CORVANE_ASSERT(found->uuid.size() == 32 && text::all_hex(found->uuid, text::HexCase::lower),
                     "a profile uuid that is not 32 lower-case hexadecimal digits");
  }
  return 0;
}
