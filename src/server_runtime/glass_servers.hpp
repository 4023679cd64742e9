#pragma once

// The sentences of a refused or failed deletion of a hosted server.

#include <string>
#include <string_view>

namespace corvane::glass_servers {

// The server's lock is held (it runs): the system's error is not shown.
std::string delete_lock_refusal(std::string_view lock_error);
// "Could not move the server to the trash: {error}".
std::string trash_failure_text(std::string_view error);

}  // namespace corvane::glass_servers
