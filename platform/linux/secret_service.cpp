#include "corvane/platform/secret_service.hpp"

#include <libsecret/secret.h>

#include <string>

#include "corvane/base/shared_library.hpp"
#include "corvane/sonames.hpp"

namespace corvane::platform::secret_service {
namespace {

// libsecret brings GLib, GIO and a dozen more libraries whose loading and constructors would cost
// every command several milliseconds: it is loaded on the first keychain call.
struct Library {
  decltype(&secret_password_lookup_binary_sync) lookup_binary = nullptr;
  decltype(&secret_password_store_sync) store = nullptr;
  decltype(&secret_password_clear_sync) clear = nullptr;
  decltype(&secret_value_get) value_get = nullptr;
  decltype(&secret_value_unref) value_unref = nullptr;
  decltype(&g_error_free) error_free = nullptr;
  decltype(&g_utf8_validate) utf8_validate = nullptr;
  decltype(&g_dbus_error_quark) dbus_error_quark = nullptr;
  decltype(&g_io_error_quark) io_error_quark = nullptr;
  bool complete = false;
  std::string load_error;
};

const Library& library() {
  static const Library lib = [] {
    static SharedLibrary shared(CORVANE_SONAME_LIBSECRET);
    Library out;
    out.lookup_binary = shared.symbol<decltype(out.lookup_binary)>("secret_password_lookup_binary_sync");
    out.store = shared.symbol<decltype(out.store)>("secret_password_store_sync");
    out.clear = shared.symbol<decltype(out.clear)>("secret_password_clear_sync");
    out.value_get = shared.symbol<decltype(out.value_get)>("secret_value_get");
    out.value_unref = shared.symbol<decltype(out.value_unref)>("secret_value_unref");
    out.error_free = shared.symbol<decltype(out.error_free)>("g_error_free");
    out.utf8_validate = shared.symbol<decltype(out.utf8_validate)>("g_utf8_validate");
    out.dbus_error_quark = shared.symbol<decltype(out.dbus_error_quark)>("g_dbus_error_quark");
    out.io_error_quark = shared.symbol<decltype(out.io_error_quark)>("g_io_error_quark");
    out.complete = out.lookup_binary && out.store && out.clear && out.value_get && out.value_unref &&
                   out.error_free && out.utf8_validate && out.dbus_error_quark && out.io_error_quark;
    out.load_error = shared.error();
    return out;
  }();
  return lib;
}

// The library is missing or incomplete: as good as no Secret Service.
std::unexpected<Failure> not_loaded(const Library& lib) {
  return std::unexpected(Failure{Failure::Kind::unreachable, lib.load_error});
}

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

Failure failure_of(const Library& lib, GError* error) {
  Failure out;
  out.kind = error->domain == lib.dbus_error_quark() || error->domain == lib.io_error_quark()
                 ? Failure::Kind::unreachable
                 : Failure::Kind::failed;
  out.description = error->message ? error->message : "unknown error";
  lib.error_free(error);
  return out;
}

}  // namespace

std::expected<std::optional<std::string>, Failure> read(std::string_view service, std::string_view user) {
  const Library& lib = library();
  if (!lib.complete) return not_loaded(lib);
  const std::string s(service), u(user);
  GError* error = nullptr;
  // The binary form, so a secret that is not text is told apart from no item.
  SecretValue* value =
      lib.lookup_binary(schema(), nullptr, &error, "service", s.c_str(), "user", u.c_str(), nullptr);
  if (error) return std::unexpected(failure_of(lib, error));
  if (!value) return std::optional<std::string>{};
  gsize size = 0;
  const gchar* data = lib.value_get(value, &size);
  std::optional<std::string> text;
  if (lib.utf8_validate(data, static_cast<gssize>(size), nullptr)) text.emplace(data, size);
  lib.value_unref(value);
  if (!text) return std::unexpected(Failure{Failure::Kind::not_utf8, {}});
  return text;
}

std::expected<void, Failure> write(std::string_view service, std::string_view user, std::string_view label,
                                   std::string_view secret) {
  const Library& lib = library();
  if (!lib.complete) return not_loaded(lib);
  const std::string s(service), u(user), l(label), text(secret);
  GError* error = nullptr;
  lib.store(schema(), SECRET_COLLECTION_DEFAULT, l.c_str(), text.c_str(), nullptr, &error, "service", s.c_str(),
            "user", u.c_str(), nullptr);
  if (error) return std::unexpected(failure_of(lib, error));
  return {};
}

std::expected<bool, Failure> remove(std::string_view service, std::string_view user) {
  const Library& lib = library();
  if (!lib.complete) return not_loaded(lib);
  const std::string s(service), u(user);
  GError* error = nullptr;
  const gboolean removed = lib.clear(schema(), nullptr, &error, "service", s.c_str(), "user", u.c_str(), nullptr);
  if (error) return std::unexpected(failure_of(lib, error));
  return removed != FALSE;
}

}  // namespace corvane::platform::secret_service
