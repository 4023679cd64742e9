#pragma once

// How runners write: one JSON document, text lines, diagnostics, a redrawn progress line.

#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <system_error>

namespace corvane::cli {

// Pretty, two spaces per level, members in insertion order, then one line break.
void print_json(nlohmann::ordered_json value);
std::string json_document(const nlohmann::ordered_json& value);

void print_line(std::string_view text);        // standard output
void print_text(std::string_view text);        // standard output, without a line break added
void print_error_line(std::string_view text);  // standard error

// A progress line on standard error, redrawn in place only on a terminal.
class ProgressLine {
 public:
  explicit ProgressLine(std::string label);
  ProgressLine(std::string label, std::FILE* out, bool drawing);
  void report(float fraction);

 private:
  std::string label_;
  std::FILE* out_;
  bool drawing_;
  int last_ = -1;
};

// The stateless form: every call draws when standard error is a terminal.
void progress_line_start(std::string_view label, float fraction);

// "{message} (os error {n})", as the system's error display gives it.
std::string io_error_text(const std::error_code& error);
// "{path}: {error}".
std::string path_error_text(const std::filesystem::path& path, const std::error_code& error);

}  // namespace corvane::cli
