#include "corvane/base/json_record.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>

#include "corvane/base/text.hpp"

namespace corvane::json {
namespace detail {

std::string shown(std::string_view text) {
  constexpr std::size_t longest = 64;
  if (text.size() <= longest) return std::string(text);
  std::size_t cut = longest;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;  // not inside a character
  return fmt::format("{}...", text.substr(0, cut));
}

std::string float_text(double d) {
  auto text = fmt::format("{}", d);
  if (text.find_first_of(".en") == std::string::npos) text += ".0";
  return text;
}

std::string type_name(const Json& j) {
  switch (j.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return fmt::format("boolean `{}`", j.get<bool>());
    case Json::value_t::number_integer: return fmt::format("integer `{}`", j.get<std::int64_t>());
    case Json::value_t::number_unsigned: return fmt::format("integer `{}`", j.get<std::uint64_t>());
    case Json::value_t::number_float: return fmt::format("floating point `{}`", float_text(j.get<double>()));
    case Json::value_t::string: return fmt::format("string \"{}\"", shown(j.get_ref<const std::string&>()));
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    default: return "value";
  }
}

std::string length_error(std::size_t got, std::size_t expected) {
  return fmt::format("invalid length {}, expected {} elements", got, expected);
}

}  // namespace detail

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}


// Passes over a value: keeps only which containers are open.
struct SkipSink {
  std::vector<bool> open;  // true: an object
  std::expected<void, std::string> begin(bool object, Reader&) {
    open.push_back(object);
    return {};
  }
  void end() { open.pop_back(); }
  bool in_object() const { return open.back(); }
  bool done() const { return open.empty(); }
  static constexpr bool keeps_values = false;
  void key(std::string_view) {}
  void string(std::string_view) {}
  void number(const Reader::Number&) {}
  void boolean(bool) {}
  void null() {}
};

}  // namespace

std::string Reader::at(std::string_view message, std::size_t consumed) const {
  consumed = std::min(consumed, text_.size());
  auto before = text_.substr(0, consumed);
  std::size_t line = 1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
  auto last_break = before.rfind('\n');
  std::size_t column = last_break == std::string_view::npos ? consumed : consumed - last_break - 1;
  return fmt::format("{} at line {} column {}", message, line, column);
}

std::string Reader::error(std::string_view message) const { return at(message, pos_); }

void Reader::white_space() {
  while (pos_ < text_.size() && is_space(text_[pos_])) ++pos_;
}

Reader::Next Reader::peek() {
  white_space();
  if (!more()) return Next::end;
  switch (text_[pos_]) {
    case '{': return Next::object;
    case '[': return Next::array;
    case '"': return Next::string;
    case 't':
    case 'f': return Next::boolean;
    case 'n': return Next::null;
    default: return text_[pos_] == '-' || is_digit(text_[pos_]) ? Next::number : Next::other;
  }
}

std::expected<void, std::string> Reader::begin_object() {
  ++pos_;
  if (++depth_ > max_depth) return std::unexpected(error("recursion limit exceeded"));
  first_ = true;
  return {};
}

std::expected<void, std::string> Reader::begin_array() {
  ++pos_;
  if (++depth_ > max_depth) return std::unexpected(error("recursion limit exceeded"));
  first_ = true;
  return {};
}

std::expected<std::string_view, std::string> Reader::member_key() {
  white_space();
  if (!more()) return std::unexpected(error("EOF while parsing an object"));
  if (text_[pos_] != '"') return std::unexpected(peek_error("key must be a string"));
  return string_body();
}

std::expected<std::optional<std::string_view>, std::string> Reader::next_key() {
  white_space();
  if (!more()) return std::unexpected(error("EOF while parsing an object"));
  bool first = std::exchange(first_, false);
  if (text_[pos_] == '}') {
    ++pos_;
    --depth_;
    return std::nullopt;
  }
  if (!first) {
    if (text_[pos_] != ',') return std::unexpected(peek_error("expected `,` or `}`"));
    ++pos_;
    white_space();
    if (more() && text_[pos_] == '}') return std::unexpected(peek_error("trailing comma"));
  }
  auto key = member_key();
  if (!key) return std::unexpected(key.error());
  return std::optional<std::string_view>(*key);
}

std::expected<void, std::string> Reader::colon() {
  white_space();
  if (!more()) return std::unexpected(error("EOF while parsing an object"));
  if (text_[pos_] != ':') return std::unexpected(peek_error("expected `:`"));
  ++pos_;
  return {};
}

std::expected<bool, std::string> Reader::next_element() {
  white_space();
  if (!more()) return std::unexpected(error("EOF while parsing a list"));
  bool first = std::exchange(first_, false);
  if (text_[pos_] == ']') {
    ++pos_;
    --depth_;
    return false;
  }
  if (!first) {
    if (text_[pos_] != ',') return std::unexpected(peek_error("expected `,` or `]`"));
    ++pos_;
    white_space();
    if (more() && text_[pos_] == ']') return std::unexpected(peek_error("trailing comma"));
  }
  return true;
}

std::expected<std::string_view, std::string> Reader::read_string() { return string_body(); }

// At the opening quote: the decoded text. A text without escapes is a view of the input.
std::expected<std::string_view, std::string> Reader::string_body() {
  ++pos_;
  const std::size_t start = pos_;
  bool copied = false;
  std::size_t run = start;  // first byte not yet copied or checked
  auto check_run = [&](std::size_t end) -> bool {
    auto part = text_.substr(run, end - run);
    bool ascii = std::all_of(part.begin(), part.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (!ascii && !text::valid_utf8(part)) return false;
    if (copied) scratch_.append(part);
    return true;
  };
  for (;;) {
    while (pos_ < text_.size()) {
      auto c = static_cast<unsigned char>(text_[pos_]);
      if (c == '"' || c == '\\' || c < 0x20) break;
      ++pos_;
    }
    if (!more()) return std::unexpected(error("EOF while parsing a string"));
    char c = text_[pos_];
    if (!check_run(pos_)) return std::unexpected(error("invalid unicode code point"));
    if (c == '"') {
      ++pos_;
      if (!copied) return text_.substr(start, pos_ - 1 - start);
      return std::string_view(scratch_);
    }
    if (c != '\\') return std::unexpected(peek_error("control character (\\u0000-\\u001F) found while parsing a string"));
    if (!copied) {
      scratch_.assign(text_.substr(start, pos_ - start));
      copied = true;
    }
    ++pos_;
    if (!more()) return std::unexpected(error("EOF while parsing a string"));
    char e = text_[pos_++];
    switch (e) {
      case '"': scratch_.push_back('"'); break;
      case '\\': scratch_.push_back('\\'); break;
      case '/': scratch_.push_back('/'); break;
      case 'b': scratch_.push_back('\b'); break;
      case 'f': scratch_.push_back('\f'); break;
      case 'n': scratch_.push_back('\n'); break;
      case 'r': scratch_.push_back('\r'); break;
      case 't': scratch_.push_back('\t'); break;
      case 'u': {
        auto hex4 = [&]() -> std::optional<char32_t> {
          if (pos_ + 4 > text_.size()) return std::nullopt;
          char32_t v = 0;
          for (int k = 0; k < 4; ++k) {
            int h = hex_value(text_[pos_ + k]);
            if (h < 0) return std::nullopt;
            v = v * 16 + static_cast<char32_t>(h);
          }
          pos_ += 4;
          return v;
        };
        auto cp = hex4();
        if (!cp) return std::unexpected(error("invalid escape"));
        if (*cp >= 0xDC00 && *cp <= 0xDFFF) return std::unexpected(error("lone trailing surrogate in hex escape"));
        if (*cp >= 0xD800 && *cp <= 0xDBFF) {
          if (!text_.substr(pos_).starts_with("\\u")) return std::unexpected(error("lone leading surrogate in hex escape"));
          pos_ += 2;
          auto low = hex4();
          if (!low) return std::unexpected(error("invalid escape"));
          if (*low < 0xDC00 || *low > 0xDFFF) return std::unexpected(error("lone leading surrogate in hex escape"));
          *cp = 0x10000 + ((*cp - 0xD800) << 10) + (*low - 0xDC00);
        }
        text::append_utf8(scratch_, *cp);
        break;
      }
      default: return std::unexpected(error("invalid escape"));
    }
    run = pos_;
  }
}

// The text of a number, checked against JSON's grammar.
std::expected<std::string_view, std::string> Reader::number_span() {
  const std::size_t start = pos_;
  auto digits = [&] {
    std::size_t from = pos_;
    while (pos_ < text_.size() && is_digit(text_[pos_])) ++pos_;
    return pos_ > from;
  };
  if (text_[pos_] == '-') ++pos_;
  if (!more()) return std::unexpected(error("EOF while parsing a value"));
  if (text_[pos_] == '0') {
    ++pos_;
  } else if (!digits()) {
    return std::unexpected(peek_error("invalid number"));
  }
  if (more() && text_[pos_] == '.') {
    ++pos_;
    if (!digits()) return std::unexpected(more() ? peek_error("invalid number") : error("EOF while parsing a value"));
  }
  if (more() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
    ++pos_;
    if (more() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
    if (!digits()) return std::unexpected(more() ? peek_error("invalid number") : error("EOF while parsing a value"));
  }
  return text_.substr(start, pos_ - start);
}

std::expected<Reader::Number, std::string> Reader::to_number(std::string_view span) {
  const bool negative = span.front() == '-';
  const auto digits = negative ? span.substr(1) : span;
  if (digits.find_first_of(".eE") == std::string_view::npos) {
    std::uint64_t u = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), u);
    if (ec == std::errc() && end == digits.data() + digits.size()) {
      if (!negative) return Number{Number::Kind::non_negative, u, 0, 0};
      constexpr auto limit = static_cast<std::uint64_t>(INT64_MAX) + 1;
      if (u <= limit) return Number{Number::Kind::negative, 0, u == limit ? INT64_MIN : -static_cast<std::int64_t>(u), 0};
    }
    // Beyond 64 bits: a floating point number, as other readers take it.
  }
  double d = 0;
  auto [end, ec] = std::from_chars(span.data(), span.data() + span.size(), d);
  if (ec == std::errc::result_out_of_range) {
    // Too small rounds to zero; too large is refused. The decimal exponent of the first
    // significant digit tells which.
    auto mantissa_end = digits.find_first_of("eE");
    auto mantissa = digits.substr(0, mantissa_end);
    auto point = mantissa.find('.');
    std::int64_t whole = static_cast<std::int64_t>(point == std::string_view::npos ? mantissa.size() : point);
    auto first = mantissa.find_first_not_of("0.");
    std::int64_t exponent = 0;
    if (mantissa_end != std::string_view::npos) {
      auto e = digits.substr(mantissa_end + 1);
      bool minus = e.front() == '-';
      if (e.front() == '+' || e.front() == '-') e.remove_prefix(1);
      for (char c : e) exponent = std::min<std::int64_t>(exponent * 10 + (c - '0'), 1'000'000'000);
      if (minus) exponent = -exponent;
    }
    std::int64_t position = 0;
    if (first != std::string_view::npos) {
      auto before = static_cast<std::int64_t>(first);
      position = (before < whole ? whole - before - 1 : whole - before) + exponent;
    }
    if (first == std::string_view::npos || position <= 0) return Number{Number::Kind::floating, 0, 0, negative ? -0.0 : 0.0};
    return std::unexpected(error("number out of range"));
  }
  if (ec != std::errc() || !std::isfinite(d)) return std::unexpected(error("number out of range"));
  return Number{Number::Kind::floating, 0, 0, d};
}

std::expected<Reader::Number, std::string> Reader::read_number() {
  auto span = number_span();
  if (!span) return std::unexpected(span.error());
  return to_number(*span);
}

std::expected<void, std::string> Reader::literal(std::string_view word) {
  for (char c : word) {
    if (!more()) return std::unexpected(error("EOF while parsing a value"));
    if (text_[pos_] != c) return std::unexpected(peek_error("expected ident"));
    ++pos_;
  }
  return {};
}

std::expected<bool, std::string> Reader::read_bool() {
  bool value = text_[pos_] == 't';
  if (auto ok = literal(value ? "true" : "false"); !ok) return std::unexpected(ok.error());
  return value;
}

std::expected<void, std::string> Reader::read_null() { return literal("null"); }

// One value, containers walked with the sink's own stack. The sink is told of each
// container's start and end, each key and each scalar.
template <class Sink>
std::expected<void, std::string> Reader::walk(Sink& sink) {
  for (;;) {
    // A value.
    switch (peek()) {
      case Next::object:
      case Next::array: {
        bool object = text_[pos_] == '{';
        ++pos_;
        if (auto open = sink.begin(object, *this); !open) return open;
        white_space();
        if (!more()) return std::unexpected(error(object ? "EOF while parsing an object" : "EOF while parsing a list"));
        if (text_[pos_] == (object ? '}' : ']')) {
          ++pos_;
          sink.end();
          break;
        }
        if (object) {
          auto key = member_key();
          if (!key) return std::unexpected(key.error());
          sink.key(*key);
          if (auto c = colon(); !c) return c;
        }
        continue;
      }
      case Next::string: {
        auto s = string_body();
        if (!s) return std::unexpected(s.error());
        sink.string(*s);
        break;
      }
      case Next::number: {
        auto span = number_span();
        if (!span) return std::unexpected(span.error());
        if constexpr (Sink::keeps_values) {
          // Only a value that is kept is converted: a skipped 1e400 is merely well-formed.
          auto n = to_number(*span);
          if (!n) return std::unexpected(n.error());
          sink.number(*n);
        }
        break;
      }
      case Next::boolean: {
        auto b = read_bool();
        if (!b) return std::unexpected(b.error());
        sink.boolean(*b);
        break;
      }
      case Next::null: {
        if (auto n = read_null(); !n) return n;
        sink.null();
        break;
      }
      case Next::end: return std::unexpected(error("EOF while parsing a value"));
      case Next::other: return std::unexpected(peek_error("expected value"));
    }
    // After a value: close what ends here, or go on to the next member or element.
    for (;;) {
      if (sink.done()) return {};
      bool object = sink.in_object();
      white_space();
      if (!more()) return std::unexpected(error(object ? "EOF while parsing an object" : "EOF while parsing a list"));
      char c = text_[pos_];
      if (c == (object ? '}' : ']')) {
        ++pos_;
        sink.end();
        continue;
      }
      if (c != ',') return std::unexpected(peek_error(object ? "expected `,` or `}`" : "expected `,` or `]`"));
      ++pos_;
      white_space();
      if (more() && text_[pos_] == (object ? '}' : ']')) return std::unexpected(peek_error("trailing comma"));
      if (object) {
        auto key = member_key();
        if (!key) return std::unexpected(key.error());
        sink.key(*key);
        if (auto co = colon(); !co) return co;
      }
      break;
    }
  }
}

std::expected<void, std::string> Reader::skip_value() {
  SkipSink sink;
  return walk(sink);
}

namespace {

// Builds a value: a stack of the open containers, the key of the member being read.
template <class J>
struct BuildSink {
  static constexpr bool keeps_values = true;
  int depth;  // of the reader where the value starts
  J root;
  std::vector<J*> open;
  std::vector<bool> objects;
  std::string pending_key;

  J& slot() {
    if (open.empty()) return root;
    J& parent = *open.back();
    if (parent.is_array()) {
      parent.push_back(nullptr);
      return parent.back();
    }
    J& member = parent[pending_key];
    member = nullptr;  // the last of two keys counts
    return member;
  }
  std::expected<void, std::string> begin(bool object, Reader& r) {
    if (depth + static_cast<int>(open.size()) + 1 > max_depth) return std::unexpected(r.error("recursion limit exceeded"));
    J& s = slot();
    s = object ? J::object() : J::array();
    open.push_back(&s);
    objects.push_back(object);
    return {};
  }
  void end() {
    open.pop_back();
    objects.pop_back();
  }
  bool in_object() const { return objects.back(); }
  bool done() const { return open.empty(); }
  void key(std::string_view k) { pending_key.assign(k); }
  void string(std::string_view text) { slot() = std::string(text); }
  void number(const Reader::Number& n) {
    switch (n.kind) {
      case Reader::Number::Kind::non_negative: slot() = n.u; break;
      case Reader::Number::Kind::negative: slot() = n.i; break;
      case Reader::Number::Kind::floating: slot() = n.d; break;
    }
  }
  void boolean(bool b) { slot() = b; }
  void null() { slot() = nullptr; }
};

}  // namespace

template <class J>
std::expected<J, std::string> Reader::read_json() {
  BuildSink<J> sink{depth_, J(), {}, {}, {}};
  if (auto done = walk(sink); !done) return std::unexpected(done.error());
  return std::move(sink.root);
}

template std::expected<Json, std::string> Reader::read_json<Json>();
template std::expected<OrderedJson, std::string> Reader::read_json<OrderedJson>();

std::expected<void, std::string> Reader::finish() {
  white_space();
  if (more()) return std::unexpected(peek_error("trailing characters"));
  return {};
}

std::string Reader::invalid_type(std::string_view expected) {
  auto wrong = [&](const std::string& what) { return error(fmt::format("invalid type: {}, expected {}", what, expected)); };
  switch (peek()) {
    case Next::object: return at(fmt::format("invalid type: map, expected {}", expected), pos_ + 1);
    case Next::array: return at(fmt::format("invalid type: sequence, expected {}", expected), pos_ + 1);
    case Next::string: {
      auto s = string_body();
      if (!s) return s.error();
      return wrong(fmt::format("string \"{}\"", detail::shown(*s)));
    }
    case Next::number: {
      auto n = read_number();
      if (!n) return n.error();
      switch (n->kind) {
        case Number::Kind::non_negative: return wrong(fmt::format("integer `{}`", n->u));
        case Number::Kind::negative: return wrong(fmt::format("integer `{}`", n->i));
        case Number::Kind::floating: return wrong(fmt::format("floating point `{}`", detail::float_text(n->d)));
      }
      return {};
    }
    case Next::boolean: {
      auto b = read_bool();
      if (!b) return b.error();
      return wrong(fmt::format("boolean `{}`", *b));
    }
    case Next::null: {
      if (auto n = read_null(); !n) return n.error();
      return wrong("null");
    }
    case Next::end: return error("EOF while parsing a value");
    case Next::other: return peek_error("expected value");
  }
  return {};
}

std::string pretty(const OrderedJson& value) { return value.dump(2, ' ', false, OrderedJson::error_handler_t::replace); }

}  // namespace corvane::json
