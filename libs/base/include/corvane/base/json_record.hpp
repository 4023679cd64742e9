#pragma once

// The record layer: every JSON record of the program states its fields here, with key,
// order, default (the struct's member initialiser), when the field is written, and
// whether unknown keys are ignored or refused. Reading and writing follow from that:
//   - a missing key takes its default; of a key given twice the last counts;
//   - an array is read as a positional record (fields in table order);
//   - output is in table order with a two-space indent.
//
//   template <> struct corvane::json::RecordOf<Sample> {
//     static const Record<Sample>& get() {
//       static const auto record = Record<Sample>()
//           .field("name", &Sample::name)
//           .field("note", &Sample::note, Written::when_set);
//       return record;
//     }
//   };

#include <cstdint>
#include <expected>
#include <filesystem>
#include <fmt/format.h>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace corvane::json {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

enum class Written {
  always,          // always written
  null_when_none,  // an empty optional is written as null
  when_set,        // an empty optional is left out
  when_not_empty,  // an empty container or string is left out
};

enum class Unknown { ignore, refuse };

// What a value of the wrong type or shape does: refuse the whole record, or fall back to
// that field's default and go on (records that must never lose the user's other choices).
enum class BadValue { refuse, use_default };

template <class T>
class Record;

// Specialise with `static const Record<T>& get();` to make T a record.
template <class T>
struct RecordOf;

// Specialise with `static std::expected<T, std::string> decode(const Json&)` and
// `static OrderedJson encode(const T&)` for values that are not records (enums, ...).
template <class T>
struct Codec;

template <class T>
concept HasRecord = requires { RecordOf<T>::get(); };

template <class T>
concept HasCodec = requires(const Json& j, const T& v) {
  { Codec<T>::decode(j) } -> std::same_as<std::expected<T, std::string>>;
  { Codec<T>::encode(v) } -> std::same_as<OrderedJson>;
};

namespace detail {
template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};
template <class T>
struct is_vector : std::false_type {};
template <class T, class A>
struct is_vector<std::vector<T, A>> : std::true_type {};
template <class T>
struct is_string_map : std::false_type {};
template <class T, class C, class A>
struct is_string_map<std::map<std::string, T, C, A>> : std::true_type {};

std::string type_name(const Json& j);
}  // namespace detail

template <class V>
std::expected<V, std::string> decode(const Json& j);
template <class V>
OrderedJson encode(const V& v);

template <class V>
std::expected<V, std::string> decode(const Json& j) {
  using detail::type_name;
  auto wrong = [&](std::string_view expected) -> std::expected<V, std::string> {
    return std::unexpected(fmt::format("invalid type: {}, expected {}", type_name(j), expected));
  };
  if constexpr (HasCodec<V>) {
    return Codec<V>::decode(j);
  } else if constexpr (HasRecord<V>) {
    return RecordOf<V>::get().read(j);
  } else if constexpr (detail::is_optional<V>::value) {
    if (j.is_null()) return V{};
    auto inner = decode<typename V::value_type>(j);
    if (!inner) return std::unexpected(inner.error());
    return V{std::move(*inner)};
  } else if constexpr (detail::is_vector<V>::value) {
    if (!j.is_array()) return wrong("a sequence");
    V out;
    out.reserve(j.size());
    for (std::size_t i = 0; i < j.size(); ++i) {
      auto item = decode<typename V::value_type>(j[i]);
      if (!item) return std::unexpected(fmt::format("[{}]: {}", i, item.error()));
      out.push_back(std::move(*item));
    }
    return out;
  } else if constexpr (detail::is_string_map<V>::value) {
    if (!j.is_object()) return wrong("a map");
    V out;
    for (auto it = j.begin(); it != j.end(); ++it) {
      auto item = decode<typename V::mapped_type>(it.value());
      if (!item) return std::unexpected(fmt::format("{}: {}", it.key(), item.error()));
      out.insert_or_assign(it.key(), std::move(*item));
    }
    return out;
  } else if constexpr (std::is_same_v<V, bool>) {
    if (!j.is_boolean()) return wrong("a boolean");
    return j.get<bool>();
  } else if constexpr (std::is_integral_v<V>) {
    if (j.is_number_unsigned()) {
      auto u = j.get<std::uint64_t>();
      if (!std::in_range<V>(u)) return std::unexpected(fmt::format("invalid value: integer `{}` is out of range", u));
      return static_cast<V>(u);
    }
    if (j.is_number_integer()) {
      auto s = j.get<std::int64_t>();
      if (!std::in_range<V>(s)) return std::unexpected(fmt::format("invalid value: integer `{}` is out of range", s));
      return static_cast<V>(s);
    }
    return wrong("an integer");
  } else if constexpr (std::is_floating_point_v<V>) {
    if (!j.is_number()) return wrong("a number");
    return j.get<V>();
  } else if constexpr (std::is_same_v<V, std::string>) {
    if (!j.is_string()) return wrong("a string");
    return j.get<std::string>();
  } else if constexpr (std::is_same_v<V, std::filesystem::path>) {
    if (!j.is_string()) return wrong("a path string");
    return std::filesystem::path(j.get<std::string>());
  } else if constexpr (std::is_same_v<V, Json>) {
    return j;
  } else if constexpr (std::is_same_v<V, OrderedJson>) {
    return OrderedJson::parse(j.dump());
  } else {
    static_assert(sizeof(V) == 0, "no JSON decoding for this type: give it a RecordOf or a Codec");
  }
}

template <class V>
OrderedJson encode(const V& v) {
  if constexpr (HasCodec<V>) {
    return Codec<V>::encode(v);
  } else if constexpr (HasRecord<V>) {
    return RecordOf<V>::get().write(v);
  } else if constexpr (detail::is_optional<V>::value) {
    return v ? encode(*v) : OrderedJson(nullptr);
  } else if constexpr (detail::is_vector<V>::value) {
    OrderedJson out = OrderedJson::array();
    for (const auto& item : v) out.push_back(encode(item));
    return out;
  } else if constexpr (detail::is_string_map<V>::value) {
    OrderedJson out = OrderedJson::object();
    for (const auto& [key, item] : v) out[key] = encode(item);
    return out;
  } else if constexpr (std::is_same_v<V, Json>) {
    return OrderedJson::parse(v.dump());
  } else if constexpr (std::is_same_v<V, std::filesystem::path>) {
    return OrderedJson(v.string());
  } else {
    return OrderedJson(v);
  }
}

template <class T>
class Record {
 public:
  struct Options {
    Unknown unknown = Unknown::ignore;
    BadValue bad_value = BadValue::refuse;
  };

  using FieldReader = std::function<std::expected<void, std::string>(const Json&, T&)>;
  // Gives nothing when the field is not written.
  using FieldWriter = std::function<std::optional<OrderedJson>(const T&)>;

  Record() = default;
  explicit Record(Options options) : options_(options) {}

  template <class M>
  Record field(std::string key, M T::*member, Written written = Written::always) && {
    FieldReader reader = [member](const Json& j, T& out) -> std::expected<void, std::string> {
      auto value = decode<M>(j);
      if (!value) return std::unexpected(value.error());
      out.*member = std::move(*value);
      return {};
    };
    FieldWriter writer = [member, written](const T& in) -> std::optional<OrderedJson> {
      const M& value = in.*member;
      if constexpr (detail::is_optional<M>::value) {
        if (!value && written == Written::when_set) return std::nullopt;
      }
      if constexpr (requires { value.empty(); }) {
        if (written == Written::when_not_empty && value.empty()) return std::nullopt;
      }
      return encode(value);
    };
    fields_.push_back({std::move(key), std::move(reader), std::move(writer)});
    return std::move(*this);
  }

  // A field with its own reading and writing rules.
  Record custom(std::string key, FieldReader reader, FieldWriter writer) && {
    fields_.push_back({std::move(key), std::move(reader), std::move(writer)});
    return std::move(*this);
  }

  // Reads an object (or an array, positionally). With BadValue::use_default the keys
  // that fell back are added to `fell_back` when given.
  std::expected<T, std::string> read(const Json& j, std::vector<std::string>* fell_back = nullptr) const {
    T out{};
    if (j.is_array()) {
      if (j.size() > fields_.size())
        return std::unexpected(fmt::format("invalid length {}, expected at most {} values", j.size(), fields_.size()));
      for (std::size_t i = 0; i < j.size(); ++i) {
        if (auto r = read_field(fields_[i], j[i], out, fell_back); !r) return std::unexpected(r.error());
      }
      return out;
    }
    if (!j.is_object()) return std::unexpected(fmt::format("invalid type: {}, expected a map", detail::type_name(j)));
    for (auto it = j.begin(); it != j.end(); ++it) {
      const FieldDef* def = find(it.key());
      if (!def) {
        if (options_.unknown == Unknown::refuse) return std::unexpected(fmt::format("unknown field `{}`", it.key()));
        continue;
      }
      if (auto r = read_field(*def, it.value(), out, fell_back); !r) return std::unexpected(r.error());
    }
    return out;
  }

  OrderedJson write(const T& value) const {
    OrderedJson out = OrderedJson::object();
    for (const auto& def : fields_) {
      if (auto item = def.write(value)) out[def.key] = std::move(*item);
    }
    return out;
  }

  std::expected<T, std::string> parse(std::string_view text, std::vector<std::string>* fell_back = nullptr) const {
    Json j = Json::parse(text, nullptr, false);
    if (j.is_discarded()) return std::unexpected(parse_error(text));
    return read(j, fell_back);
  }

  // Two-space indent, no line break after the closing brace.
  std::string dump(const T& value) const { return write(value).dump(2, ' ', false, OrderedJson::error_handler_t::replace); }

 private:
  struct FieldDef {
    std::string key;
    FieldReader read;
    FieldWriter write;
  };

  const FieldDef* find(const std::string& key) const {
    for (const auto& def : fields_)
      if (def.key == key) return &def;
    return nullptr;
  }

  std::expected<void, std::string> read_field(const FieldDef& def, const Json& j, T& out,
                                              std::vector<std::string>* fell_back) const {
    auto r = def.read(j, out);
    if (r) return {};
    if (options_.bad_value == BadValue::use_default) {
      // Put the default back: a failed reader may have left part of a value.
      T fresh{};
      (void)def.read(encode_default(def, fresh), out);
      if (fell_back) fell_back->push_back(def.key);
      return {};
    }
    return std::unexpected(fmt::format("{}: {}", def.key, r.error()));
  }

  static Json encode_default(const FieldDef& def, const T& fresh) {
    auto written = def.write(fresh);
    return written ? Json::parse(written->dump()) : Json(nullptr);
  }

  static std::string parse_error(std::string_view text) {
    try {
      auto discarded = Json::parse(text);
      (void)discarded;
    } catch (const Json::parse_error& e) {
      return e.what();
    }
    return "invalid JSON";
  }

  Options options_{};
  std::vector<FieldDef> fields_;
};

// Pretty output of any JSON value: two-space indent, as records are written.
std::string pretty(const OrderedJson& value);

}  // namespace corvane::json
