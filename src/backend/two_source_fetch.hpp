#pragma once

// A fetch that asks a second source when the first gives nothing usable. A source gives a
// value or fails; a failure may carry a file it fetched, which counts only after the mirror
// catalogue's check (given by the caller) passed it.

#include <expected>
#include <optional>
#include <string>
#include <utility>

namespace corvane::backend {

template <class File>
struct SourceFailure {
  std::optional<File> file;
  std::string text;  // why the source failed
};

// How the fetch failed: the check refused a file, a checked file's text stands as the answer,
// or neither source fetched anything.
struct FallbackFailure {
  enum class Kind { refused, checked, nothing };
  Kind kind = Kind::nothing;
  std::string text;
  bool operator==(const FallbackFailure&) const = default;
};

// `first` and `second` give std::expected<T, SourceFailure<File>>; `check` takes a File and
// gives std::expected<std::string, std::string>.
template <class First, class Second, class Check>
auto fetch_with_fallback(First&& first, Second&& second, Check&& check)
    -> std::expected<typename decltype(first())::value_type, FallbackFailure> {
  auto checked = [&](auto&& file) -> FallbackFailure {
    auto outcome = check(std::move(file));
    if (!outcome) return {FallbackFailure::Kind::refused, std::move(outcome.error())};
    return {FallbackFailure::Kind::checked, std::move(*outcome)};
  };
  auto one = first();
  if (one) return std::move(*one);
  std::optional<FallbackFailure> held;
  if (one.error().file) {
    auto result = checked(std::move(*one.error().file));
    if (result.kind == FallbackFailure::Kind::refused) return std::unexpected(std::move(result));
    held = std::move(result);
  }
  auto two = second();
  if (two) return std::move(*two);
  if (two.error().file) return std::unexpected(checked(std::move(*two.error().file)));
  if (held) return std::unexpected(std::move(*held));
  return std::unexpected(FallbackFailure{});
}

}  // namespace corvane::backend
