// Strict record reading of any bytes: never a crash, a bounded error text, and whatever
// reads writes back to a text that reads to the same record.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "corvane/base/json_record.hpp"

namespace {

enum class Tone { warm, cool };

struct Size {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

struct Item {
  std::string key;
  std::uint64_t count = 0;
  std::int32_t offset = 0;
  double scale = 1;
  bool on = false;
  std::optional<std::string> note;
  std::filesystem::path file;
  std::vector<std::string> tags;
  std::map<std::string, std::string> env;
  std::optional<std::array<std::uint32_t, 2>> window;
  Size size;
  std::optional<Tone> tone;
  corvane::json::Json extra;
};

}  // namespace

namespace corvane::json {

template <>
struct Codec<Tone> {
  static std::expected<Tone, std::string> decode(const Json& j) {
    if (j == "warm") return Tone::warm;
    if (j == "cool") return Tone::cool;
    return std::unexpected(fmt::format("unknown variant {}, expected `warm` or `cool`", detail::type_name(j)));
  }
  static OrderedJson encode(const Tone& t) { return t == Tone::warm ? "warm" : "cool"; }
};

template <>
struct RecordOf<Size> {
  static const Record<Size>& get() {
    static const auto record =
        Record<Size>({.unknown = Unknown::refuse, .name = "Size"}).required("width", &Size::width).field("height", &Size::height);
    return record;
  }
};

template <>
struct RecordOf<Item> {
  static const Record<Item>& get() {
    static const auto record = Record<Item>({.name = "Item"})
                                   .required("key", &Item::key)
                                   .required("count", &Item::count)
                                   .field("offset", &Item::offset)
                                   .field("scale", &Item::scale)
                                   .field("on", &Item::on)
                                   .field("note", &Item::note, Written::when_set)
                                   .field("file", &Item::file)
                                   .field("tags", &Item::tags, Written::when_not_empty)
                                   .field("env", &Item::env)
                                   .field("window", &Item::window, Written::null_when_none)
                                   .field("size", &Item::size)
                                   .field("tone", &Item::tone, Written::when_set)
                                   .field("extra", &Item::extra);
    return record;
  }
};

}  // namespace corvane::json

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace corvane::json;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // A single record, and a file of records as the port folders hold them.
  auto one = RecordOf<Item>::get().parse_strict(text);
  auto many = parse_strict<std::vector<Item>>(text);
  for (const auto* error : {one ? nullptr : &one.error(), many ? nullptr : &many.error()}) {
    // Errors show a short prefix of a value at most, however large the input.
    if (error && error->size() > 400) std::abort();
  }
  if (one) {
    auto written = RecordOf<Item>::get().dump(*one);
    auto again = RecordOf<Item>::get().parse_strict(written);
    if (!again || RecordOf<Item>::get().dump(*again) != written) std::abort();
  }
  if (many) {
    auto written = pretty(encode(*many));
    auto again = parse_strict<std::vector<Item>>(written);
    if (!again || pretty(encode(*again)) != written) std::abort();
  }
  return 0;
}
