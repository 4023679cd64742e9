#include "cli/output.hpp"

#include <unistd.h>

#include <cmath>
#include <limits>

namespace corvane::cli {

namespace {

int percentage(float fraction) {
  if (std::isnan(fraction)) return 0;
  double p = std::trunc(static_cast<double>(fraction) * 100.0);
  if (p >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  if (p <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
  return static_cast<int>(p);
}

void draw(std::FILE* out, std::string_view label, int pct, float fraction) {
  std::fprintf(out, "\r%.*s %3d%%", static_cast<int>(label.size()), label.data(), pct);
  if (fraction >= 1.0f) std::fputc('\n', out);
  std::fflush(out);
}

}  // namespace

std::string json_document(const nlohmann::ordered_json& value) {
  return value.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

void print_json(nlohmann::ordered_json value) {
  std::string text = json_document(value);
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

void print_text(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

void print_line(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
}

void print_error_line(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fputc('\n', stderr);
}

ProgressLine::ProgressLine(std::string label) : ProgressLine(std::move(label), stderr, isatty(STDERR_FILENO) == 1) {}

ProgressLine::ProgressLine(std::string label, std::FILE* out, bool drawing)
    : label_(std::move(label)), out_(out), drawing_(drawing) {}

void ProgressLine::report(float fraction) {
  int pct = percentage(fraction);
  if (!drawing_ || pct == last_) return;
  last_ = pct;
  draw(out_, label_, pct, fraction);
}

void progress_line_start(std::string_view label, float fraction) {
  if (isatty(STDERR_FILENO) != 1) return;
  draw(stderr, label, percentage(fraction), fraction);
}

std::string io_error_text(const std::error_code& error) {
  return error.message() + " (os error " + std::to_string(error.value()) + ")";
}

std::string path_error_text(const std::filesystem::path& path, const std::error_code& error) {
  return path.string() + ": " + io_error_text(error);
}

}  // namespace corvane::cli
