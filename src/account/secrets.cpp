#include "account/secrets.hpp"

#include "corvane/base/json_record.hpp"

namespace corvane::json {
template <>
struct RecordOf<account::Secrets> {
  static const Record<account::Secrets>& get() {
    using account::Secrets;
    static const auto record = Record<Secrets>({.name = "Secrets"})
                                   .required("refresh_token", &Secrets::refresh_token)
                                   .field("sign_in_required", &Secrets::sign_in_required)
                                   .required("minecraft_token", &Secrets::minecraft_token)
                                   .required("minecraft_expires_at", &Secrets::minecraft_expires_at)
                                   .field("xuid", &Secrets::xuid, Written::null_when_none);
    return record;
  }
};
}  // namespace corvane::json

namespace corvane::account {

namespace {

// The reader's type errors quote a prefix of the value they met; in this record that value
// may be a token, so the quoted part never leaves here.
std::string without_values(std::string error) {
  const auto first = error.find('"');
  const auto last = error.rfind('"');
  if (first != std::string::npos && last > first) error.replace(first, last - first + 1, "\"…\"");
  return error;
}

}  // namespace

std::string secrets_json(const Secrets& secrets) {
  return json::RecordOf<Secrets>::get().write(secrets).dump(-1, ' ', false, json::OrderedJson::error_handler_t::replace);
}

std::expected<Secrets, std::string> parse_secrets(std::string_view text) {
  auto out = json::RecordOf<Secrets>::get().parse_strict(text);
  if (!out) return std::unexpected(without_values(std::move(out.error())));
  return out;
}

std::optional<Secrets> read_secrets(KeychainStore& store, std::string_view uuid) {
  auto text = store.get(uuid);
  if (!text || !*text) return std::nullopt;
  auto secrets = parse_secrets(**text);
  if (!secrets) return std::nullopt;
  return std::move(*secrets);
}

}  // namespace corvane::account
