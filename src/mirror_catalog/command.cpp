#include "mirror_catalog/command.hpp"

#include <cstdio>

#include "mirror_catalog/mirror_catalog.hpp"
#include "mirror_catalog/state.hpp"

namespace corvane::mirror_catalog {

std::expected<std::string, std::string> command_report(const std::optional<std::filesystem::path>& verify,
                                                       std::uint64_t above) {
  if (verify) return verify_catalog_file(*verify, above);
  return status_text();
}

int run_command(const std::optional<std::filesystem::path>& verify, std::uint64_t above) {
  auto report = command_report(verify, above);
  if (!report) {
    std::fprintf(stderr, "error: %s\n", report.error().c_str());
    return 1;
  }
  std::fwrite(report->data(), 1, report->size(), stdout);
  std::fflush(stdout);
  return 0;
}

}  // namespace corvane::mirror_catalog
