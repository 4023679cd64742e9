#include "launch/pre_launch.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fmt/format.h>
#include <vector>

#include "corvane/base/text.hpp"
#include "launch/kill_job.hpp"

namespace corvane::launch::hook {

namespace {

constexpr std::string_view didnt_run = "The pre-launch command didn't run: ";

// Reads what a pipe holds now into its capture; false once the pipe is at its end.
bool drain(platform::Fd& fd, OutputCapture& capture) {
  char buffer[capture_bytes];
  while (fd.valid()) {
    const auto n = ::read(fd.get(), buffer, sizeof buffer);
    if (n > 0) {
      capture.append(std::string_view(buffer, static_cast<std::size_t>(n)));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    fd = platform::Fd();
  }
  return false;
}

// Waits up to `timeout` for output on the open pipes and takes it in.
void pump(platform::Fd& out, platform::Fd& err, OutputCapture& out_capture, OutputCapture& err_capture,
          std::chrono::milliseconds timeout) {
  pollfd fds[2];
  nfds_t count = 0;
  if (out.valid()) fds[count++] = {out.get(), POLLIN, 0};
  if (err.valid()) fds[count++] = {err.get(), POLLIN, 0};
  if (count == 0) {
    ::poll(nullptr, 0, static_cast<int>(timeout.count()));
    return;
  }
  ::poll(fds, count, static_cast<int>(timeout.count()));
  drain(out, out_capture);
  drain(err, err_capture);
}

void set_nonblocking(const platform::Fd& fd) {
  if (!fd.valid()) return;
  const int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags >= 0) ::fcntl(fd.get(), F_SETFL, flags | O_NONBLOCK);
}

}  // namespace

void OutputCapture::append(std::string_view bytes) {
  std::lock_guard lock(mutex_);
  ring_.append(bytes);
  if (ring_.size() > capture_bytes) {
    ring_.erase(0, ring_.size() - capture_bytes);
    dropped_ = true;
  }
}

bool OutputCapture::dropped() const {
  std::lock_guard lock(mutex_);
  return dropped_;
}

std::string OutputCapture::tail_lines() const {
  std::string text;
  {
    std::lock_guard lock(mutex_);
    text = text::lossy_utf8(ring_);
    if (dropped_) {
      const auto newline = text.find('\n');
      text.erase(0, newline == std::string::npos ? text.size() : newline + 1);
    }
  }
  const std::string_view trimmed = text::trim(text);
  std::vector<std::string_view> lines;
  for (auto line : text::split(trimmed, '\n')) {
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
  }
  if (trimmed.empty()) lines.clear();
  const std::size_t first = lines.size() > 20 ? lines.size() - 20 : 0;
  std::string out;
  for (std::size_t i = first; i < lines.size(); ++i) {
    if (i > first) out += '\n';
    out.append(lines[i]);
  }
  return out;
}

std::string stopped_message() { return "The pre-launch command was stopped, so the game did not start."; }

std::expected<void, std::string> run_pre_launch(const Command& command, const std::atomic<bool>& cancel,
                                                std::chrono::milliseconds poll) {
  if (cancel.load()) return std::unexpected(stopped_message());
  auto started = spawn_process(command, SpawnOptions{.null_stdin = true, .pipe_output = true, .new_group = true});
  if (!started) return std::unexpected(std::string(didnt_run) + platform::error_text(started.error()));
  KillJob job(started->pid);
  set_nonblocking(started->out);
  set_nonblocking(started->err);
  OutputCapture out, err;

  int status = 0;
  for (;;) {
    pump(started->out, started->err, out, err, poll);
    if (cancel.load()) {
      job.terminate();
      wait_for_exit(started->pid);
      return std::unexpected(stopped_message());
    }
    const pid_t ended = ::waitpid(started->pid, &status, WNOHANG);
    if (ended < 0 && errno == EINTR) continue;
    if (ended < 0) {
      const int error = errno;
      job.terminate();
      return std::unexpected(std::string(didnt_run) + platform::error_text(error));
    }
    if (ended == started->pid) break;
  }
  // Programs the command started and left running keep running.
  job.release();

  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  if (code == 0) return {};
  // A grandchild may hold the pipes open: what arrives within half a second counts, no more.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
  while ((started->out.valid() || started->err.valid()) && std::chrono::steady_clock::now() < deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pump(started->out, started->err, out, err, std::max(left, std::chrono::milliseconds(1)));
  }
  std::string detail = err.tail_lines();
  if (detail.empty()) detail = out.tail_lines();
  std::string message = fmt::format("The pre-launch command failed (exit {}), so the game did not start", code);
  if (!detail.empty()) message += ":\n" + detail;
  return std::unexpected(message);
}

void kill_tree_when_cancelled(const std::atomic<bool>& done, const std::atomic<bool>& cancel, int group,
                              std::chrono::milliseconds poll) {
  while (!done.load()) {
    if (cancel.load()) {
      if (group > 0) ::killpg(group, SIGKILL);
      return;
    }
    ::poll(nullptr, 0, static_cast<int>(poll.count()));
  }
}

}  // namespace corvane::launch::hook
