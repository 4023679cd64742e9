#pragma once

// A stand-in for the log-paste service on 127.0.0.1: POST /1/log takes a JSON upload and
// answers with its address, id and deletion token; DELETE /1/log/<id> with that token as a
// bearer removes it.

#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "corvane/test/http_server.hpp"

namespace corvane::test {

class FakePaste {
 public:
  FakePaste();

  TestServer& server() { return server_; }
  // The service's base address ("<origin>/1"), what CORVANE_LAUNCHER_PASTE_URL takes.
  std::string base() const { return server_.url("/1"); }

  // The next upload is refused with this answer body (status 200) instead of taken.
  void refuse_next(std::string answer);

  // The uploads that are still there, by id: the "content" member as received.
  std::map<std::string, std::string> logs() const;
  // The whole JSON body of the last upload.
  std::optional<std::string> last_body() const;
  // The token an upload of `id` was given.
  std::string token_of(const std::string& id) const;

 private:
  TestServer server_;
  mutable std::mutex mutex_;
  std::map<std::string, std::string> logs_;
  std::map<std::string, std::string> tokens_;
  std::optional<std::string> refusal_;
  std::optional<std::string> last_body_;
  int next_ = 1;
};

}  // namespace corvane::test
