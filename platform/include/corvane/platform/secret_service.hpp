#pragma once

// The desktop's Secret Service (GNOME Keyring, KWallet's bridge, ...) through libsecret's
// synchronous calls. One item per (service, user) pair of attributes; its secret is text.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace corvane::platform::secret_service {

struct Failure {
  enum class Kind {
    unreachable,  // no session bus or no Secret Service on it
    failed,       // the service answered with an error
    not_utf8,     // a stored secret is not UTF-8 text
  };
  Kind kind = Kind::failed;
  std::string description;  // the system's text
};

// The secret of the item (the first, should several carry the attributes), none when
// there is no item.
std::expected<std::optional<std::string>, Failure> read(std::string_view service, std::string_view user);
// Creates or replaces the item in the default collection.
std::expected<void, Failure> write(std::string_view service, std::string_view user, std::string_view label,
                                   std::string_view secret);
// True when an item was deleted, false when there was none.
std::expected<bool, Failure> remove(std::string_view service, std::string_view user);

}  // namespace corvane::platform::secret_service
