#pragma once

#include <filesystem>
#include <optional>

namespace corvane::test_hooks {

// True only in builds made for tests; release builds ignore every test hook.
#ifdef CORVANE_TEST_HOOKS
inline constexpr bool enabled = true;
#else
inline constexpr bool enabled = false;
#endif

// Extra root certificates (PEM) that TLS trusts besides the built-in list: the tests' own CA,
// named by CORVANE_TEST_CA_FILE. Always empty in release builds.
std::optional<std::filesystem::path> extra_root_certificates();

}  // namespace corvane::test_hooks
