#pragma once

#include <filesystem>

namespace corvane::test {

struct TlsFiles {
  std::filesystem::path ca_cert;
  std::filesystem::path server_cert;
  std::filesystem::path server_key;
};

// A CA and a server certificate for 127.0.0.1 and localhost, made once per test process
// in a temporary folder (nothing secret is kept in the source tree).
const TlsFiles& test_tls_files();

}  // namespace corvane::test
