#include "corvane/platform/secret_service.hpp"

#include <libsecret/secret.h>

#include <string>

namespace corvane::platform::secret_service {
namespace {

// Matched by attributes only, so items made by other tools with the same attributes
// (secret-tool) are the same credential.
const SecretSchema* schema() {
  static const SecretSchema value = {
      "dev.corvane.launcher.Credential",
      SECRET_SCHEMA_DONT_MATCH_NAME,
      {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING}, {"user", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, {}}},
  };
  return &value;
}

Failure failure_of(GError* error) {
  Failure out;
  out.kind = error->domain == G_DBUS_ERROR || error->domain == G_IO_ERROR ? Failure::Kind::unreachable
                                                                           : Failure::Kind::failed;
  out.description = error->message ? error->message : "unknown error";
  g_error_free(error);
  return out;
}

bool valid_utf8(const char* data, gsize size) { return g_utf8_validate(data, static_cast<gssize>(size), nullptr); }

}  // namespace

std::expected<std::optional<std::string>, Failure> read(std::string_view service, std::string_view user) {
  const std::string s(service), u(user);
  GError* error = nullptr;
  // The binary form, so a secret that is not text is told apart from no item.
  SecretValue* value = secret_password_lookup_binary_sync(schema(), nullptr, &error, "service", s.c_str(), "user",
                                                          u.c_str(), nullptr);
  if (error) return std::unexpected(failure_of(error));
  if (!value) return std::optional<std::string>{};
  gsize size = 0;
  const gchar* data = secret_value_get(value, &size);
  std::optional<std::string> text;
  if (valid_utf8(data, size)) text.emplace(data, size);
  secret_value_unref(value);
  if (!text) return std::unexpected(Failure{Failure::Kind::not_utf8, {}});
  return text;
}

std::expected<void, Failure> write(std::string_view service, std::string_view user, std::string_view label,
                                   std::string_view secret) {
  const std::string s(service), u(user), l(label), text(secret);
  GError* error = nullptr;
  secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, l.c_str(), text.c_str(), nullptr, &error,
                             "service", s.c_str(), "user", u.c_str(), nullptr);
  if (error) return std::unexpected(failure_of(error));
  return {};
}

std::expected<bool, Failure> remove(std::string_view service, std::string_view user) {
  const std::string s(service), u(user);
  GError* error = nullptr;
  const gboolean removed =
      secret_password_clear_sync(schema(), nullptr, &error, "service", s.c_str(), "user", u.c_str(), nullptr);
  if (error) return std::unexpected(failure_of(error));
  return removed != FALSE;
}

}  // namespace corvane::platform::secret_service
