// Lenient record reading of any bytes, as the settings file is read: never a crash, a
// bounded error text, and whatever reads writes back to a text that reads the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "corvane/base/json_record.hpp"

namespace {

enum class Look { dark, light, system };

struct Window {
  std::int32_t width = 1280;
  std::int32_t height = 720;
};

struct Choices {
  std::optional<std::string> selected;
  Look look = Look::dark;
  bool welcomed = false;
  std::uint64_t seen_secs = 0;
  std::optional<std::uint32_t> keep;
  std::optional<double> blur;
  std::vector<std::string> game_args;
  std::map<std::string, std::string> accents;
  std::optional<std::filesystem::path> folder;
  Window window;
  bool glow = true;
};

}  // namespace

namespace corvane::json {

template <>
struct Codec<Look> {
  // A variant name as text, or a one-key object naming it.
  static std::expected<Look, std::string> decode(const Json& j) {
    std::string_view name;
    if (j.is_string())
      name = j.get_ref<const std::string&>();
    else if (j.is_object() && j.size() == 1 && j.begin().value().is_null())
      name = j.begin().key();
    if (name == "dark") return Look::dark;
    if (name == "light") return Look::light;
    if (name == "system") return Look::system;
    return std::unexpected(fmt::format("unknown variant {}, expected one of `dark`, `light`, `system`",
                                       detail::type_name(j)));
  }
  static OrderedJson encode(const Look& l) { return l == Look::dark ? "dark" : l == Look::light ? "light" : "system"; }
};

template <>
struct RecordOf<Window> {
  static const Record<Window>& get() {
    static const auto record = Record<Window>().field("width", &Window::width).field("height", &Window::height);
    return record;
  }
};

template <>
struct RecordOf<Choices> {
  static const Record<Choices>& get() {
    using W = Written;
    static const auto record =
        Record<Choices>({.unknown = Unknown::ignore, .bad_value = BadValue::use_default})
            .field("selected", &Choices::selected, W::null_when_none)
            .field("look", &Choices::look)
            .field("welcomed", &Choices::welcomed)
            .field("seen_secs", &Choices::seen_secs)
            .field("keep", &Choices::keep, W::when_set)
            .field("blur", &Choices::blur, W::when_set)
            .field("game_args", &Choices::game_args, W::when_not_empty)
            .field("accents", &Choices::accents, W::when_not_empty)
            .field("folder", &Choices::folder, W::null_when_none)
            .field("window", &Choices::window)
            .custom(
                "effects",
                [](const Json& j, Choices& out) -> std::expected<void, std::string> {
                  out.glow = true;
                  if (!j.is_object()) return {};
                  if (auto it = j.find("glow"); it != j.end() && it->is_boolean()) out.glow = it->get<bool>();
                  return {};
                },
                [](const Choices& in) -> std::optional<OrderedJson> { return OrderedJson{{"glow", in.glow}}; });
    return record;
  }
};

}  // namespace corvane::json

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace corvane::json;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto& record = RecordOf<Choices>::get();
  std::vector<std::string> fell_back;
  auto read = record.parse(text, &fell_back);
  if (!read) {
    // Errors show a short prefix of a value at most, however large the input.
    if (read.error().size() > 400) std::abort();
    return 0;
  }
  auto written = record.dump(*read);
  std::vector<std::string> again_fell_back;
  auto again = record.parse(written, &again_fell_back);
  if (!again || !again_fell_back.empty() || record.dump(*again) != written) std::abort();
  return 0;
}
