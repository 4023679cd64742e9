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
  GList* items = secret_password_search_sync(
      schema(), static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK), nullptr, &error,
      "service", s.c_str(), "user", u.c_str(), nullptr);
  if (error) return std::unexpected(failure_of(error));
  const guint count = g_list_length(items);
  if (count == 0) return std::optional<std::string>{};
  if (count > 1) {
    Failure out{Failure::Kind::ambiguous, {}, count};
    for (GList* at = items; at; at = at->next) {
      gchar* label = secret_retrievable_get_label(SECRET_RETRIEVABLE(at->data));
      if (!out.description.empty()) out.description += ", ";
      out.description += label ? label : "";
      g_free(label);
    }
    g_list_free_full(items, g_object_unref);
    return std::unexpected(std::move(out));
  }
  SecretValue* value = secret_retrievable_retrieve_secret_sync(SECRET_RETRIEVABLE(items->data), nullptr, &error);
  g_list_free_full(items, g_object_unref);
  if (error) return std::unexpected(failure_of(error));
  // An item that vanished between the search and the read.
  if (!value) return std::optional<std::string>{};
  gsize size = 0;
  const gchar* data = secret_value_get(value, &size);
  std::optional<std::string> text;
  if (valid_utf8(data, size)) text.emplace(data, size);
  secret_value_unref(value);
  if (!text) return std::unexpected(Failure{Failure::Kind::not_utf8, {}, 0});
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
