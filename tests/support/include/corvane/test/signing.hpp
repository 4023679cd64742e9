#pragma once

#include <string>
#include <string_view>

namespace corvane::test {

// An Ed25519 key pair made fresh for a test.
class SigningKey {
 public:
  SigningKey();
  // The public key as one standard base64 line (44 characters).
  std::string public_base64() const;
  // A signature of `message` as one standard base64 line (88 characters), no line feed.
  std::string sign_base64(std::string_view message) const;

 private:
  std::string private_key_;  // 32 raw bytes
  std::string public_key_;   // 32 raw bytes
};

std::string base64(std::string_view bytes);

}  // namespace corvane::test
