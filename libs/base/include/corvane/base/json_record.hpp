#pragma once

// The record layer: every JSON record of the program states its fields here, with key,
// order, default (the struct's member initialiser), whether it is required, when the field
// is written, and whether unknown keys are ignored or refused. Reading and writing follow
// from that, in two reading modes:
//   - lenient (`parse`): of a key given twice the last counts; a bad value is refused or,
//     with BadValue::use_default, falls back to that field's default;
//   - strict (`parse_strict`): a key given twice is refused, integers are range-checked
//     and every error carries its line and column.
// Both: a missing key takes its default, a missing required key is named; an array is
// read as a positional record (fields in table order, trailing defaults may be left out);
// arrays and objects that are read nest at most `max_depth` levels, never deeper on the
// C++ stack; only white space may follow the value. Unknown keys are skipped unread, so
// their nesting does not count; the lenient mode reads the values of the top record's
// known keys whole, unknown keys inside them included. Output is in table order with a
// two-space indent.
//
//   template <> struct corvane::json::RecordOf<Sample> {
//     static const Record<Sample>& get() {
//       static const auto record = Record<Sample>({.name = "Sample"})
//           .required("name", &Sample::name)
//           .field("note", &Sample::note, Written::when_set);
//       return record;
//     }
//   };

#include <fmt/format.h>
#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "corvane/base/files.hpp"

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

// What a value of the wrong type or shape does in the lenient mode: refuse the whole
// record, or fall back to that field's default and go on (records that must never lose
// the user's other choices). The strict mode always refuses.
enum class BadValue { refuse, use_default };

// Arrays and objects that are read nest at most this many levels (the top value is the
// first); the 128th is refused. Values of skipped keys do not count.
inline constexpr int max_depth = 127;

template <class T>
class Record;

// Specialise with `static const Record<T>& get();` to make T a record.
template <class T>
struct RecordOf;

// Specialise with `static std::expected<T, std::string> decode(const Json&)` and
// `static OrderedJson encode(const T&)` for values that are not records (enums, ...).
// Both modes hand the codec the whole value, read within the depth limit.
template <class T>
struct Codec;

template <class T>
concept HasRecord = requires {
  RecordOf<T>::get();
};

template <class T>
concept HasCodec = requires(const Json& j, const T& v) {
  { Codec<T>::decode(j) } -> std::same_as<std::expected<T, std::string>>;
  { Codec<T>::encode(v) } -> std::same_as<OrderedJson>;
};

// A pull reader over JSON text that knows its position. Errors are finished texts ending
// in " at line L column C". Containers are walked with explicit stacks, so no input can
// recurse on the C++ stack.
class Reader {
 public:
  enum class Next { object, array, string, number, boolean, null, end, other };

  struct Number {
    enum class Kind { non_negative, negative, floating } kind;
    std::uint64_t u = 0;  // non_negative
    std::int64_t i = 0;   // negative
    double d = 0;         // floating: a fraction or exponent form, or an integer beyond 64 bits
  };

  explicit Reader(std::string_view text) : text_(text) {}

  // Skips white space and says what comes next.
  Next peek();

  // Each of these takes the value that peek() announced.
  std::expected<void, std::string> begin_object();
  // The next key (valid until the next read), or none once the closing brace is taken.
  // Call colon() before reading its value.
  std::expected<std::optional<std::string_view>, std::string> next_key();
  std::expected<void, std::string> colon();
  std::expected<void, std::string> begin_array();
  // True when another element follows, false once the closing bracket is taken.
  std::expected<bool, std::string> next_element();
  // Valid until the next read.
  std::expected<std::string_view, std::string> read_string();
  std::expected<Number, std::string> read_number();
  std::expected<bool, std::string> read_bool();
  std::expected<void, std::string> read_null();

  // Passes over one value of any kind; its nesting does not count towards the limit.
  std::expected<void, std::string> skip_value();
  // One whole value (Json or OrderedJson); its nesting counts. Of a key given twice the
  // last counts.
  template <class J>
  std::expected<J, std::string> read_json();
  // Only white space may follow.
  std::expected<void, std::string> finish();

  // "invalid type: {what comes next}, expected {expected}"; a syntax error found on the
  // way wins.
  std::string invalid_type(std::string_view expected);
  // The message with the current position.
  std::string error(std::string_view message) const;

 private:
  std::string at(std::string_view message, std::size_t consumed) const;
  std::string peek_error(std::string_view message) const { return at(message, pos_ + 1); }
  void white_space();
  bool more() const { return pos_ < text_.size(); }
  std::expected<std::string_view, std::string> string_body();
  std::expected<std::string_view, std::string> number_span();
  std::expected<Number, std::string> to_number(std::string_view span);
  std::expected<void, std::string> literal(std::string_view word);
  std::expected<std::string_view, std::string> member_key();
  template <class Sink>
  std::expected<void, std::string> walk(Sink& sink);

  std::string_view text_;
  std::size_t pos_ = 0;
  int depth_ = 0;
  bool first_ = false;  // just after an opening brace or bracket
  std::string scratch_;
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
struct is_array : std::false_type {};
template <class T, std::size_t N>
struct is_array<std::array<T, N>> : std::true_type {};
template <class T>
struct is_string_map : std::false_type {};
template <class T, class C, class A>
struct is_string_map<std::map<std::string, T, C, A>> : std::true_type {};

// A value as error texts name it; never more than a short prefix of a long text.
std::string type_name(const Json& j);
// A text as error texts show it: a short prefix of a long one.
std::string shown(std::string_view text);
// A floating point number as error texts show it ("2.0", "1.5").
std::string float_text(double d);

// "u64", "i32", ...: the expected type of an integer in strict errors.
template <class V>
std::string integer_name() {
  return fmt::format("{}{}", std::is_signed_v<V> ? 'i' : 'u', sizeof(V) * 8);
}

std::string length_error(std::size_t got, std::size_t expected);

}  // namespace detail

// A unit enum as serde reads it: its name as a string, or a one-key object naming it with a
// null value. Names are exact and case-sensitive; the first name is the fallback of `name`.
template <class E, std::size_t N>
struct UnitNames {
  std::array<std::pair<E, std::string_view>, N> names;

  std::string_view name(E value) const {
    for (const auto& [v, n] : names)
      if (v == value) return n;
    return names[0].second;
  }

  std::expected<E, std::string> read(const Json& j) const {
    const std::string* named = nullptr;
    if (j.is_string())
      named = &j.get_ref<const std::string&>();
    else if (j.is_object() && j.size() == 1 && j.begin().value().is_null())
      named = &j.begin().key();
    if (named)
      for (const auto& [v, n] : names)
        if (*named == n) return v;
    std::string expected;
    for (const auto& [v, n] : names) expected += fmt::format("{}`{}`", expected.empty() ? "" : ", ", n);
    if (named)
      return std::unexpected(fmt::format("unknown variant `{}`, expected one of {}", detail::shown(*named), expected));
    return std::unexpected(fmt::format("invalid type: {}, expected one of {}", detail::type_name(j), expected));
  }
};

template <class V>
std::expected<V, std::string> decode(const Json& j);
template <class V>
std::expected<V, std::string> read(Reader& r);
template <class V>
OrderedJson encode(const V& v);

// Lenient reading of a value already parsed.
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
  } else if constexpr (detail::is_array<V>::value) {
    if (!j.is_array()) return wrong("a sequence");
    V out{};
    if (j.size() != out.size()) return std::unexpected(detail::length_error(j.size(), out.size()));
    for (std::size_t i = 0; i < out.size(); ++i) {
      auto item = decode<typename V::value_type>(j[i]);
      if (!item) return std::unexpected(fmt::format("[{}]: {}", i, item.error()));
      out[i] = std::move(*item);
    }
    return out;
  } else if constexpr (detail::is_string_map<V>::value) {
    if (!j.is_object()) return wrong("a map");
    V out;
    for (auto it = j.begin(); it != j.end(); ++it) {
      auto item = decode<typename V::mapped_type>(it.value());
      if (!item) return std::unexpected(fmt::format("{}: {}", detail::shown(it.key()), item.error()));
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

// Strict reading of the next value.
template <class V>
std::expected<V, std::string> read(Reader& r) {
  using Next = Reader::Next;
  auto fail = [](std::string error) -> std::expected<V, std::string> { return std::unexpected(std::move(error)); };
  if constexpr (HasCodec<V>) {
    auto j = r.read_json<Json>();
    if (!j) return fail(j.error());
    auto value = Codec<V>::decode(*j);
    if (!value) return fail(r.error(value.error()));
    return value;
  } else if constexpr (HasRecord<V>) {
    return RecordOf<V>::get().read(r);
  } else if constexpr (detail::is_optional<V>::value) {
    if (r.peek() == Next::null) {
      if (auto null = r.read_null(); !null) return fail(null.error());
      return V{};
    }
    auto inner = read<typename V::value_type>(r);
    if (!inner) return fail(inner.error());
    return V{std::move(*inner)};
  } else if constexpr (detail::is_vector<V>::value || detail::is_array<V>::value) {
    if (r.peek() != Next::array) return fail(r.invalid_type("a sequence"));
    if (auto open = r.begin_array(); !open) return fail(open.error());
    V out{};
    std::size_t count = 0;
    for (;;) {
      auto more = r.next_element();
      if (!more) return fail(more.error());
      if (!*more) break;
      if constexpr (detail::is_vector<V>::value) {
        auto item = read<typename V::value_type>(r);
        if (!item) return fail(item.error());
        out.push_back(std::move(*item));
      } else {
        // Counted to the end so the error gives the real length.
        if (count < out.size()) {
          auto item = read<typename V::value_type>(r);
          if (!item) return fail(item.error());
          out[count] = std::move(*item);
        } else if (auto skipped = r.skip_value(); !skipped) {
          return fail(skipped.error());
        }
      }
      ++count;
    }
    if constexpr (detail::is_array<V>::value) {
      if (count != out.size()) return fail(r.error(detail::length_error(count, out.size())));
    }
    return out;
  } else if constexpr (detail::is_string_map<V>::value) {
    if (r.peek() != Next::object) return fail(r.invalid_type("a map"));
    if (auto open = r.begin_object(); !open) return fail(open.error());
    V out;
    for (;;) {
      auto key = r.next_key();
      if (!key) return fail(key.error());
      if (!*key) break;
      std::string name(**key);
      if (auto c = r.colon(); !c) return fail(c.error());
      auto item = read<typename V::mapped_type>(r);
      if (!item) return fail(item.error());
      out.insert_or_assign(std::move(name), std::move(*item));  // the later of two keeps
    }
    return out;
  } else if constexpr (std::is_same_v<V, bool>) {
    if (r.peek() != Next::boolean) return fail(r.invalid_type("a boolean"));
    return r.read_bool();
  } else if constexpr (std::is_integral_v<V>) {
    if (r.peek() != Next::number) return fail(r.invalid_type(detail::integer_name<V>()));
    auto n = r.read_number();
    if (!n) return fail(n.error());
    switch (n->kind) {
      case Reader::Number::Kind::non_negative:
        if (std::in_range<V>(n->u)) return static_cast<V>(n->u);
        return fail(r.error(fmt::format("invalid value: integer `{}`, expected {}", n->u, detail::integer_name<V>())));
      case Reader::Number::Kind::negative:
        if (std::in_range<V>(n->i)) return static_cast<V>(n->i);
        return fail(r.error(fmt::format("invalid value: integer `{}`, expected {}", n->i, detail::integer_name<V>())));
      case Reader::Number::Kind::floating: break;
    }
    return fail(r.error(fmt::format("invalid type: floating point `{}`, expected {}", detail::float_text(n->d),
                                    detail::integer_name<V>())));
  } else if constexpr (std::is_floating_point_v<V>) {
    if (r.peek() != Next::number) return fail(r.invalid_type(sizeof(V) == 4 ? "f32" : "f64"));
    auto n = r.read_number();
    if (!n) return fail(n.error());
    switch (n->kind) {
      case Reader::Number::Kind::non_negative: return static_cast<V>(n->u);
      case Reader::Number::Kind::negative: return static_cast<V>(n->i);
      case Reader::Number::Kind::floating: break;
    }
    return static_cast<V>(n->d);
  } else if constexpr (std::is_same_v<V, std::string> || std::is_same_v<V, std::filesystem::path>) {
    constexpr bool is_path = std::is_same_v<V, std::filesystem::path>;
    if (r.peek() != Next::string) return fail(r.invalid_type(is_path ? "a path string" : "a string"));
    auto text = r.read_string();
    if (!text) return fail(text.error());
    return V(std::string(*text));
  } else if constexpr (std::is_same_v<V, Json> || std::is_same_v<V, OrderedJson>) {
    return r.read_json<V>();
  } else {
    static_assert(sizeof(V) == 0, "no JSON reading for this type: give it a RecordOf or a Codec");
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
  } else if constexpr (detail::is_vector<V>::value || detail::is_array<V>::value) {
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
    // The record's name in type errors ("expected struct Meta"); unnamed: "expected a map".
    std::string_view name;
  };

  using FieldReader = std::function<std::expected<void, std::string>(const Json&, T&)>;
  // Gives nothing when the field is not written.
  using FieldWriter = std::function<std::optional<OrderedJson>(const T&)>;

  Record() = default;
  explicit Record(Options options) : options_(options) {}

  template <class M>
  Record field(std::string key, M T::*member, Written written = Written::always) && {
    add(std::move(key), member, written, false);
    return std::move(*this);
  }

  // A field without a default: a record without it is refused ("missing field `key`").
  template <class M>
  Record required(std::string key, M T::*member) && {
    add(std::move(key), member, Written::always, true);
    return std::move(*this);
  }

  // A field with its own reading and writing rules; both modes hand it the whole value.
  Record custom(std::string key, FieldReader reader, FieldWriter writer) && {
    StrictReader strict = [reader](Reader& r, T& out) -> std::expected<void, std::string> {
      auto j = r.read_json<Json>();
      if (!j) return std::unexpected(j.error());
      if (auto done = reader(*j, out); !done) return std::unexpected(r.error(done.error()));
      return {};
    };
    fields_.push_back({std::move(key), std::move(reader), std::move(strict), std::move(writer), false});
    return std::move(*this);
  }

  // Lenient reading of an object (or an array, positionally) already parsed. With
  // BadValue::use_default the keys that fell back are added to `fell_back` when given.
  std::expected<T, std::string> read(const Json& j, std::vector<std::string>* fell_back = nullptr) const {
    T out{};
    if (j.is_array()) {
      if (j.size() > fields_.size() || j.size() < required_count())
        return std::unexpected(detail::length_error(j.size(), fields_.size()));
      for (std::size_t i = 0; i < j.size(); ++i) {
        if (auto r = read_field(fields_[i], j[i], out, fell_back); !r) return std::unexpected(r.error());
      }
      return out;
    }
    if (!j.is_object())
      return std::unexpected(fmt::format("invalid type: {}, expected {}", detail::type_name(j), expecting()));
    std::vector<const Json*> values(fields_.size(), nullptr);
    for (auto it = j.begin(); it != j.end(); ++it) {
      auto index = find(it.key());
      if (!index) {
        if (options_.unknown == Unknown::refuse)
          return std::unexpected(fmt::format("unknown field `{}`", detail::shown(it.key())));
        continue;
      }
      values[*index] = &it.value();
    }
    return read_values(values, out, fell_back);
  }

  // Strict reading of the next value.
  std::expected<T, std::string> read(Reader& r) const {
    T out{};
    switch (r.peek()) {
      case Reader::Next::array: {
        if (auto open = r.begin_array(); !open) return std::unexpected(open.error());
        std::size_t count = 0;
        for (;;) {
          auto more = r.next_element();
          if (!more) return std::unexpected(more.error());
          if (!*more) break;
          // Extra values are passed over so that the error gives the real length.
          auto done = count < fields_.size() ? fields_[count].read_strict(r, out) : r.skip_value();
          if (!done) return std::unexpected(done.error());
          ++count;
        }
        if (count > fields_.size() || count < required_count())
          return std::unexpected(r.error(detail::length_error(count, fields_.size())));
        return out;
      }
      case Reader::Next::object: {
        if (auto open = r.begin_object(); !open) return std::unexpected(open.error());
        std::vector<bool> seen(fields_.size());
        for (;;) {
          auto key = r.next_key();
          if (!key) return std::unexpected(key.error());
          if (!*key) break;
          auto index = find(**key);
          if (!index && options_.unknown == Unknown::refuse)
            return std::unexpected(r.error(fmt::format("unknown field `{}`", detail::shown(**key))));
          if (index && seen[*index])
            return std::unexpected(r.error(fmt::format("duplicate field `{}`", fields_[*index].key)));
          if (auto c = r.colon(); !c) return std::unexpected(c.error());
          if (!index) {
            if (auto skipped = r.skip_value(); !skipped) return std::unexpected(skipped.error());
            continue;
          }
          seen[*index] = true;
          if (auto done = fields_[*index].read_strict(r, out); !done) return std::unexpected(done.error());
        }
        for (std::size_t i = 0; i < fields_.size(); ++i)
          if (fields_[i].required && !seen[i])
            return std::unexpected(r.error(fmt::format("missing field `{}`", fields_[i].key)));
        return out;
      }
      default: return std::unexpected(r.invalid_type(expecting()));
    }
  }

  OrderedJson write(const T& value) const {
    OrderedJson out = OrderedJson::object();
    for (const auto& def : fields_) {
      if (auto item = def.write(value)) out[def.key] = std::move(*item);
    }
    return out;
  }

  // Lenient reading of a whole text.
  std::expected<T, std::string> parse(std::string_view text, std::vector<std::string>* fell_back = nullptr) const {
    // Files saved by Windows editors may begin with a byte order mark.
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    return guarded([&]() -> std::expected<T, std::string> {
      Reader r(text);
      auto out = read_lenient(r, fell_back);
      if (!out) return out;
      if (auto end = r.finish(); !end) return std::unexpected(end.error());
      return out;
    });
  }

  // Strict reading of a whole text.
  std::expected<T, std::string> parse_strict(std::string_view text) const {
    return guarded([&]() -> std::expected<T, std::string> {
      Reader r(text);
      auto out = read(r);
      if (!out) return out;
      if (auto end = r.finish(); !end) return std::unexpected(end.error());
      return out;
    });
  }

  // Two-space indent, no line break after the closing brace.
  std::string dump(const T& value) const {
    return write(value).dump(2, ' ', false, OrderedJson::error_handler_t::replace);
  }

 private:
  using StrictReader = std::function<std::expected<void, std::string>(Reader&, T&)>;

  struct FieldDef {
    std::string key;
    FieldReader read;
    StrictReader read_strict;
    FieldWriter write;
    bool required;
  };

  template <class M>
  void add(std::string key, M T::*member, Written written, bool required) {
    FieldReader reader = [member](const Json& j, T& out) -> std::expected<void, std::string> {
      auto value = decode<M>(j);
      if (!value) return std::unexpected(value.error());
      out.*member = std::move(*value);
      return {};
    };
    StrictReader strict = [member](Reader& r, T& out) -> std::expected<void, std::string> {
      auto value = json::read<M>(r);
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
    fields_.push_back({std::move(key), std::move(reader), std::move(strict), std::move(writer), required});
  }

  // Library exceptions (a codec using nlohmann's throwing accessors) become the error.
  template <class F>
  static std::expected<T, std::string> guarded(F&& f) {
    try {
      return f();
    } catch (const Json::exception& e) {
      return std::unexpected(std::string(e.what()));
    }
  }

  // The top-level record is read key by key so that unknown keys are passed over unread;
  // the values of known keys are read whole and decoded as parsed values.
  std::expected<T, std::string> read_lenient(Reader& r, std::vector<std::string>* fell_back) const {
    if (r.peek() != Reader::Next::object) {
      auto j = r.read_json<Json>();
      if (!j) return std::unexpected(j.error());
      return read(*j, fell_back);
    }
    if (auto open = r.begin_object(); !open) return std::unexpected(open.error());
    std::vector<Json> storage(fields_.size());
    std::vector<const Json*> values(fields_.size(), nullptr);
    for (;;) {
      auto key = r.next_key();
      if (!key) return std::unexpected(key.error());
      if (!*key) break;
      auto index = find(**key);
      if (!index && options_.unknown == Unknown::refuse)
        return std::unexpected(fmt::format("unknown field `{}`", detail::shown(**key)));
      if (auto c = r.colon(); !c) return std::unexpected(c.error());
      if (!index) {
        if (auto skipped = r.skip_value(); !skipped) return std::unexpected(skipped.error());
        continue;
      }
      auto value = r.read_json<Json>();
      if (!value) return std::unexpected(value.error());
      storage[*index] = std::move(*value);  // the last of two counts
      values[*index] = &storage[*index];
    }
    T out{};
    return read_values(values, out, fell_back);
  }

  std::expected<T, std::string> read_values(const std::vector<const Json*>& values, T& out,
                                            std::vector<std::string>* fell_back) const {
    for (std::size_t i = 0; i < fields_.size(); ++i) {
      if (!values[i]) {
        if (fields_[i].required) return std::unexpected(fmt::format("missing field `{}`", fields_[i].key));
        continue;
      }
      if (auto r = read_field(fields_[i], *values[i], out, fell_back); !r) return std::unexpected(r.error());
    }
    return std::move(out);
  }

  std::optional<std::size_t> find(std::string_view key) const {
    for (std::size_t i = 0; i < fields_.size(); ++i)
      if (fields_[i].key == key) return i;
    return std::nullopt;
  }

  // A positional record holds at least every value up to the last required one.
  std::size_t required_count() const {
    std::size_t count = 0;
    for (std::size_t i = 0; i < fields_.size(); ++i)
      if (fields_[i].required) count = i + 1;
    return count;
  }

  std::string expecting() const {
    return options_.name.empty() ? std::string("a map") : fmt::format("struct {}", options_.name);
  }

  std::expected<void, std::string> read_field(const FieldDef& def, const Json& j, T& out,
                                              std::vector<std::string>* fell_back) const {
    auto r = def.read(j, out);
    if (r) return {};
    if (options_.bad_value == BadValue::use_default && !def.required) {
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

  Options options_{};
  std::vector<FieldDef> fields_;
};

// Strict reading of a whole text as any readable value (a record, a list of records, ...).
template <class V>
std::expected<V, std::string> parse_strict(std::string_view text) {
  try {
    Reader r(text);
    auto out = read<V>(r);
    if (!out) return out;
    if (auto end = r.finish(); !end) return std::unexpected(end.error());
    return out;
  } catch (const Json::exception& e) {
    return std::unexpected(std::string(e.what()));
  }
}

// Strict reading of a file no larger than `max_bytes`. Errors are "{path}: {error}".
template <class V>
std::expected<V, std::string> read_file_strict(const std::filesystem::path& path, std::uint64_t max_bytes) {
  auto text = files::read(path, max_bytes);
  if (!text) return std::unexpected(text.error());
  auto out = parse_strict<V>(*text);
  if (!out) return std::unexpected(fmt::format("{}: {}", path.string(), out.error()));
  return out;
}

// Pretty output of any JSON value: two-space indent, as records are written.
std::string pretty(const OrderedJson& value);

}  // namespace corvane::json
