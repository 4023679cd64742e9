#include "server_runtime/glass_servers.hpp"

#include <fmt/format.h>

namespace corvane::glass_servers {

std::string delete_lock_refusal(std::string_view) { return "Stop the server before deleting it."; }

std::string trash_failure_text(std::string_view error) {
  return fmt::format("Could not move the server to the trash: {}", error);
}

}  // namespace corvane::glass_servers
