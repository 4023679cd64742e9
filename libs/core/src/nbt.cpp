#include "corvane/core/nbt.hpp"
#include "corvane/base/text.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>

namespace corvane::nbt {
namespace {

template <class T>
T load_be(const std::uint8_t* p) {
  T value;
  std::memcpy(&value, p, sizeof value);
  if constexpr (sizeof(T) > 1) value = std::byteswap(value);
  return value;
}

// Code unit by code unit as unsigned 16-bit numbers (char16_t is unsigned), a prefix first.
bool less_units(std::u16string_view a, std::u16string_view b) { return a < b; }

// UTF-8 to code units, appended; invalid bytes become U+FFFD.
void append_units(std::string_view text, Units& out) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    unsigned char b = s[i];
    if (b < 0x80) {
      out.push_back(b);
      ++i;
      continue;
    }
    const auto step = corvane::text::decode_utf8(text.substr(i));
    i += step.length;
    char32_t cp = step.code_point;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
}

bool decode_into(const std::uint8_t* bytes, std::size_t n, Units& out) {
  // Widened while checking: text below 0x80 needs no decoding.
  out.resize(n);
  char16_t* units = out.data();
  std::uint8_t high = 0;
  for (std::size_t i = 0; i < n; ++i) {
    units[i] = bytes[i];
    high |= bytes[i];
  }
  if ((high & 0x80) == 0) return true;
  out.clear();
  out.reserve(n);
  std::size_t i = 0;
  while (i < n) {
    std::uint8_t b = bytes[i];
    if (b < 0x80) {
      out.push_back(b);
      i += 1;
    } else if ((b & 0xE0) == 0xC0) {
      if (i + 1 >= n || (bytes[i + 1] & 0xC0) != 0x80) return false;
      out.push_back(static_cast<char16_t>(((b & 0x1F) << 6) | (bytes[i + 1] & 0x3F)));
      i += 2;
    } else if ((b & 0xF0) == 0xE0) {
      if (i + 2 >= n || (bytes[i + 1] & 0xC0) != 0x80 || (bytes[i + 2] & 0xC0) != 0x80) return false;
      out.push_back(
          static_cast<char16_t>(((b & 0x0F) << 12) | ((bytes[i + 1] & 0x3F) << 6) | (bytes[i + 2] & 0x3F)));
      i += 3;
    } else {
      return false;
    }
  }
  return true;
}

// The smallest payload of each element tag, so a List header cannot promise more
// elements than the bytes left can hold.
constexpr std::uint64_t smallest_payload[13] = {0, 1, 2, 4, 8, 4, 8, 4, 2, 5, 1, 4, 4};

constexpr std::size_t list_reserve_cap = 4096;

class NbtReader {
 public:
  NbtReader(std::string_view input, const NbtLimits& limits)
      : data_(reinterpret_cast<const std::uint8_t*>(input.data())), size_(input.size()), limits_(limits) {}

  std::expected<ReadResult, NbtError> read_root() {
    ReadResult result;
    const std::uint8_t* tag = take(1);
    if (!tag) return error();
    if (*tag == 0) {
      result.consumed = 1;
      return result;
    }
    const std::uint8_t* length = take(2);
    if (!length) return error();
    const auto n = load_be<std::uint16_t>(length);
    const std::uint8_t* name = take(n);
    if (!name) return error();
    // A damaged root name is no reason to lose the document.
    if (!decode_into(name, n, result.root.name)) result.root.name.clear();
    if (!read_value(*tag, 0, result.root.value)) return error();
    result.consumed = pos_;
    return result;
  }

 private:
  std::unexpected<NbtError> error() const { return std::unexpected(NbtError{message_, offset_}); }

  bool fail(const char* message, std::uint64_t offset) {
    message_ = message;
    offset_ = offset;
    return false;
  }

  // A bounded read of n bytes; null (with the error set) when it may not happen.
  const std::uint8_t* take(std::uint64_t n) {
    const std::uint64_t p = pos_;
    if (n > std::numeric_limits<std::uint64_t>::max() - p) {
      fail("length overflow", p);
      return nullptr;
    }
    const std::uint64_t end = p + n;
    if (end > limits_.bytes) {
      fail("byte limit exceeded", p);
      return nullptr;
    }
    if (end > size_) {
      fail("truncated input", p);
      return nullptr;
    }
    pos_ = end;
    return data_ + p;
  }

  bool read_value(std::uint8_t tag, std::uint64_t depth, NbtValue& out) {
    if (nodes_ >= limits_.nodes) return fail("node limit exceeded", pos_);
    ++nodes_;
    if ((tag == 9 || tag == 10) && depth >= limits_.depth) return fail("depth limit exceeded", pos_);
    if (tag == 9) return read_list(depth, out);
    if (tag == 10) return read_compound(depth, out);
    return read_scalar(tag, out);
  }

  template <class T>
  bool read_number(NbtValue& out) {
    const std::uint8_t* p = take(sizeof(T));
    if (!p) return false;
    out.data.emplace<T>(load_be<T>(p));
    return true;
  }

  bool read_string(Units& out) {
    const std::uint8_t* length = take(2);
    if (!length) return false;
    const auto n = load_be<std::uint16_t>(length);
    const std::uint8_t* bytes = take(n);
    if (!bytes) return false;
    if (!decode_into(bytes, n, out)) return fail("invalid Java modified UTF-8", pos_);
    return true;
  }

  template <class Array>
  bool read_array(NbtValue& out) {
    using T = typename Array::value_type;
    const std::uint8_t* c = take(4);
    if (!c) return false;
    const auto count = load_be<std::int32_t>(c);
    if (count < 0) return fail("negative collection length", pos_);
    const std::uint64_t size = static_cast<std::uint64_t>(count) * sizeof(T);
    if (size > size_ - pos_ || size > limits_.bytes - pos_) return fail("collection exceeds available bytes", pos_);
    auto& array = out.data.emplace<Array>();
    array.resize(static_cast<std::size_t>(count));
    // The count was checked against the bytes left, so every element read is in bounds.
    const std::uint8_t* src = data_ + pos_;
    T* dst = array.data();
    for (std::size_t i = 0; i < array.size(); ++i) dst[i] = load_be<T>(src + i * sizeof(T));
    pos_ += size;
    return true;
  }

  bool read_scalar(std::uint8_t tag, NbtValue& out) {
    switch (tag) {
      case 0:
        out.data.emplace<End>();
        return true;
      case 1:
        return read_number<std::int8_t>(out);
      case 2:
        return read_number<std::int16_t>(out);
      case 3:
        return read_number<std::int32_t>(out);
      case 4:
        return read_number<std::int64_t>(out);
      case 5: {
        const std::uint8_t* p = take(4);
        if (!p) return false;
        auto bits = load_be<std::uint32_t>(p);
        if (bits == 0x80000000u) bits = 0;
        out.data.emplace<float>(std::bit_cast<float>(bits));
        return true;
      }
      case 6: {
        const std::uint8_t* p = take(8);
        if (!p) return false;
        auto bits = load_be<std::uint64_t>(p);
        if (bits == 0x8000000000000000ull) bits = 0;
        out.data.emplace<double>(std::bit_cast<double>(bits));
        return true;
      }
      case 7:
        return read_array<ByteArray>(out);
      case 8:
        return read_string(out.data.emplace<Units>());
      case 11:
        return read_array<IntArray>(out);
      case 12:
        return read_array<LongArray>(out);
      default:
        return fail("unknown tag type", pos_);
    }
  }

  bool read_list(std::uint64_t depth, NbtValue& out) {
    const std::uint8_t* header = take(1);
    if (!header) return false;
    const std::uint8_t element_tag = *header;
    const std::uint8_t* c = take(4);
    if (!c) return false;
    const auto count = load_be<std::int32_t>(c);
    if (count < 0) return fail("negative collection length", pos_);
    auto& list = out.data.emplace<List>();
    if (count == 0) return true;
    if (element_tag == 0 || element_tag > 12) return fail("invalid list element type", pos_);
    const std::uint64_t allowed = limits_.nodes > nodes_ ? limits_.nodes - nodes_ : 0;
    const auto n = static_cast<std::uint64_t>(count);
    if (n > allowed) return fail("node limit exceeded", pos_);
    const std::uint64_t minimum = n * smallest_payload[element_tag];
    if (minimum > size_ - pos_) return fail("truncated list", pos_);
    if (minimum > limits_.bytes - pos_) return fail("byte limit exceeded", pos_);

    list.reserve(std::min<std::size_t>(n, list_reserve_cap));
    for (std::uint64_t i = 0; i < n; ++i) {
      NbtValue& element = list.emplace_back();
      if (!read_value(element_tag, depth + 1, element)) return false;
      // Lists of mixed variants arrive with each element wrapped under the empty name.
      if (element_tag == 10) {
        auto& compound = std::get<Compound>(element.data);
        NbtValue* wrapped = compound.size() == 1 ? compound.find(std::u16string_view{}) : nullptr;
        if (wrapped) {
          NbtValue inner = std::move(*wrapped);
          element = std::move(inner);
        }
      }
    }
    return true;
  }

  // Entries of the Compounds being read are gathered on one shared stack, so each
  // Compound gets a single allocation of its exact size.
  bool read_compound(std::uint64_t depth, NbtValue& out) {
    const std::size_t first = pending_.size();
    for (;;) {
      const std::uint8_t* tag = take(1);
      if (!tag) return false;
      if (*tag == 0) break;
      pending_.emplace_back();
      if (!read_string(pending_.back().name)) return false;
      if (*tag == 9 || *tag == 10) {
        // Read into its own slot: Compounds inside grow the stack meanwhile.
        NbtValue value;
        if (!read_value(*tag, depth + 1, value)) return false;
        pending_.back().value = std::move(value);
      } else if (!read_value(*tag, depth + 1, pending_.back().value)) {
        return false;
      }
    }
    std::vector<CompoundEntry> entries;
    entries.reserve(pending_.size() - first);
    std::move(pending_.begin() + static_cast<std::ptrdiff_t>(first), pending_.end(), std::back_inserter(entries));
    pending_.resize(first);
    out.data.emplace<Compound>(Compound::from_entries(std::move(entries)));
    return true;
  }

  const std::uint8_t* data_;
  std::uint64_t size_;
  NbtLimits limits_;
  std::uint64_t pos_ = 0;
  std::uint64_t nodes_ = 0;
  std::vector<CompoundEntry> pending_;
  const char* message_ = "";
  std::uint64_t offset_ = 0;
};

std::uint64_t encoded_unit_length(char16_t u) {
  if (u >= 0x0001 && u <= 0x007F) return 1;
  if (u <= 0x07FF) return 2;  // U+0000 included
  return 3;
}

class NbtWriter {
 public:
  // With `zeros_raw` every U+0000 is written as one raw 0x00 byte.
  NbtWriter(std::string& out, const NbtLimits& limits, bool zeros_raw)
      : out_(out),
        start_(out.size()),
        max_(limits.bytes > std::numeric_limits<std::uint64_t>::max() - start_
                 ? std::numeric_limits<std::uint64_t>::max()
                 : start_ + limits.bytes),
        node_limit_(limits.nodes),
        depth_limit_(limits.depth),
        zeros_raw_(zeros_raw) {}

  bool write_document(std::u16string_view name, const NbtValue& value) {
    if (max_ == start_) return fail("byte limit exceeded");
    if (!put(static_cast<std::uint8_t>(value.tag()))) return false;
    if (value.tag() != Tag::End && !write_string(name)) return false;
    return write_payload(value, 0);
  }

  NbtError error() const { return NbtError{message_, offset_}; }
  bool wrote_zero_units() const { return wrote_zero_units_; }

 private:
  std::uint64_t produced() const { return out_.size() - start_; }
  bool fits(std::uint64_t k) const { return k <= max_ - out_.size(); }

  bool fail(const char* message) { return fail_at(message, produced()); }
  bool fail_at(const char* message, std::uint64_t offset) {
    message_ = message;
    offset_ = offset;
    return false;
  }

  bool write_bytes(const void* bytes, std::size_t k) {
    if (!fits(k)) return fail("byte limit exceeded");
    out_.append(static_cast<const char*>(bytes), k);
    return true;
  }

  template <class T>
  bool put(T value) {
    if constexpr (sizeof(T) > 1) value = std::byteswap(value);
    return write_bytes(&value, sizeof value);
  }

  bool write_count(std::size_t count) {
    if (count > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) return fail("collection too long");
    return put(static_cast<std::int32_t>(count));
  }

  bool write_string(std::u16string_view units) {
    std::uint64_t length = 0;
    std::uint64_t zeros = 0;
    bool narrow = true;
    for (char16_t u : units) {
      length += encoded_unit_length(u);
      zeros += u == 0;
      narrow = narrow && u <= 0x7F;
    }
    // U+0000 goes as 0xC0 0x80, as Java writes it. A text that reading took from raw 0x00
    // bytes may be too long for that form; it keeps its zeros raw, which the reader (and the
    // game) take back the same, so that every document read can be written back.
    const bool raw_zeros = zeros_raw_ || (length > 0xFFFF && length - zeros <= 0xFFFF);
    wrote_zero_units_ = wrote_zero_units_ || zeros > 0;
    if (raw_zeros) length -= zeros;
    auto unit_length = [raw_zeros](char16_t u) -> std::uint64_t {
      return u == 0 && raw_zeros ? 1 : encoded_unit_length(u);
    };
    const bool ascii = narrow && (zeros == 0 || raw_zeros);
    // Refused rather than shortened: a silently emptied name or text would be lost data.
    if (length > 0xFFFF) return fail("string too long");
    if (!put(static_cast<std::uint16_t>(length))) return false;
    if (!fits(length)) {
      if (ascii) return fail("byte limit exceeded");
      // Units are appended one at a time: the failure is where the first one that no longer fits begins.
      std::uint64_t room = max_ - out_.size();
      std::uint64_t done = 0;
      for (char16_t u : units) {
        const auto k = unit_length(u);
        if (done + k > room) break;
        done += k;
      }
      return fail_at("byte limit exceeded", produced() + done);
    }
    const std::size_t at = out_.size();
    out_.resize(at + length);
    auto* p = reinterpret_cast<std::uint8_t*>(out_.data() + at);
    if (ascii) {
      for (std::size_t i = 0; i < units.size(); ++i) p[i] = static_cast<std::uint8_t>(units[i]);
      return true;
    }
    for (char16_t u : units) {
      if (unit_length(u) == 1) {
        *p++ = static_cast<std::uint8_t>(u);
      } else if (u <= 0x07FF) {
        *p++ = static_cast<std::uint8_t>(0xC0 | (u >> 6));
        *p++ = static_cast<std::uint8_t>(0x80 | (u & 0x3F));
      } else {
        *p++ = static_cast<std::uint8_t>(0xE0 | (u >> 12));
        *p++ = static_cast<std::uint8_t>(0x80 | ((u >> 6) & 0x3F));
        *p++ = static_cast<std::uint8_t>(0x80 | (u & 0x3F));
      }
    }
    return true;
  }

  template <class Array>
  bool write_array(const Array& array) {
    using T = typename Array::value_type;
    if (!write_count(array.size())) return false;
    const std::uint64_t size = array.size() * sizeof(T);
    if (!fits(size)) {
      // Byte arrays go in one append, wider elements one by one.
      const std::uint64_t room = max_ - out_.size();
      return fail_at("byte limit exceeded", produced() + (sizeof(T) == 1 ? 0 : room / sizeof(T) * sizeof(T)));
    }
    const std::size_t at = out_.size();
    out_.resize(at + size);
    auto* p = reinterpret_cast<std::uint8_t*>(out_.data() + at);
    for (std::size_t i = 0; i < array.size(); ++i) {
      T value = array[i];
      if constexpr (sizeof(T) > 1) value = std::byteswap(value);
      std::memcpy(p + i * sizeof(T), &value, sizeof(T));
    }
    return true;
  }

  static bool needs_wrapper(const NbtValue& element) {
    const auto* compound = element.as<Compound>();
    return !compound || (compound->size() == 1 && compound->begin()->name.empty());
  }

  bool write_list(const List& list, std::uint64_t depth) {
    for (const auto& element : list)
      if (element.is<End>()) return fail("End cannot be a list element");
    std::uint8_t element_tag = 0;
    if (!list.empty()) {
      element_tag = static_cast<std::uint8_t>(list.front().tag());
      for (const auto& element : list) {
        if (static_cast<std::uint8_t>(element.tag()) != element_tag) {
          element_tag = 10;
          break;
        }
      }
    }
    if (!put(element_tag)) return false;
    if (!write_count(list.size())) return false;
    for (const auto& element : list) {
      if (element_tag == 10 && needs_wrapper(element)) {
        if (depth + 1 >= depth_limit_) return fail("depth limit exceeded");
        if (written_ >= node_limit_) return fail("node limit exceeded");
        ++written_;
        if (!put(static_cast<std::uint8_t>(element.tag()))) return false;
        if (!put(static_cast<std::uint16_t>(0))) return false;
        if (!write_payload(element, depth + 2)) return false;
        if (!put(static_cast<std::uint8_t>(0))) return false;
      } else if (!write_payload(element, depth + 1)) {
        return false;
      }
    }
    return true;
  }

  bool write_compound(const Compound& compound, std::uint64_t depth) {
    for (const auto& entry : compound) {
      if (entry.value.is<End>()) return fail("End cannot be a named value");
      if (!put(static_cast<std::uint8_t>(entry.value.tag()))) return false;
      if (!write_string(entry.name)) return false;
      if (!write_payload(entry.value, depth + 1)) return false;
    }
    return put(static_cast<std::uint8_t>(0));
  }

  bool write_payload(const NbtValue& value, std::uint64_t depth) {
    if (written_ >= node_limit_) return fail("node limit exceeded");
    ++written_;
    if ((value.is<List>() || value.is<Compound>()) && depth >= depth_limit_) return fail("depth limit exceeded");
    switch (value.tag()) {
      case Tag::End:
        return true;
      case Tag::Byte:
        return put(*value.as<std::int8_t>());
      case Tag::Short:
        return put(*value.as<std::int16_t>());
      case Tag::Int:
        return put(*value.as<std::int32_t>());
      case Tag::Long:
        return put(*value.as<std::int64_t>());
      case Tag::Float: {
        const float f = *value.as<float>();
        return put(std::isnan(f) ? std::uint32_t{0x7FC00000} : std::bit_cast<std::uint32_t>(f));
      }
      case Tag::Double: {
        const double d = *value.as<double>();
        return put(std::isnan(d) ? std::uint64_t{0x7FF8000000000000} : std::bit_cast<std::uint64_t>(d));
      }
      case Tag::ByteArray:
        return write_array(*value.as<ByteArray>());
      case Tag::String:
        return write_string(*value.as<Units>());
      case Tag::List:
        return write_list(*value.as<List>(), depth);
      case Tag::Compound:
        return write_compound(*value.as<Compound>(), depth);
      case Tag::IntArray:
        return write_array(*value.as<IntArray>());
      case Tag::LongArray:
        return write_array(*value.as<LongArray>());
    }
    return true;
  }

  std::string& out_;
  std::uint64_t start_;
  std::uint64_t max_;
  std::uint64_t node_limit_;
  std::uint64_t depth_limit_;
  bool zeros_raw_;
  std::uint64_t written_ = 0;
  bool wrote_zero_units_ = false;
  const char* message_ = "";
  std::uint64_t offset_ = 0;
};

// Appends one named value; on failure the buffer is cut back to where it was.
std::expected<void, NbtError> write_value(std::u16string_view name, const NbtValue& value, const NbtLimits& limits,
                                          std::string& buffer) {
  const std::size_t start = buffer.size();
  NbtWriter writer(buffer, limits, false);
  if (writer.write_document(name, value)) return {};
  buffer.resize(start);
  // Read from raw 0x00 bytes, a document may fit the byte limit it was read under only with
  // its zeros raw again. When that fails too, the first error stands.
  if (writer.wrote_zero_units() && writer.error().message == "byte limit exceeded") {
    NbtWriter raw(buffer, limits, true);
    if (raw.write_document(name, value)) return {};
    buffer.resize(start);
  }
  return std::unexpected(writer.error());
}

template <class F>
bool same_bits_or_both_nan(F a, F b) {
  if (std::isnan(a) && std::isnan(b)) return true;
  using Bits = std::conditional_t<sizeof(F) == 4, std::uint32_t, std::uint64_t>;
  return std::bit_cast<Bits>(a) == std::bit_cast<Bits>(b);
}

}  // namespace

Compound::const_iterator Compound::begin() const { return entries_.begin(); }
Compound::const_iterator Compound::end() const { return entries_.end(); }
std::size_t Compound::size() const { return entries_.size(); }
bool Compound::empty() const { return entries_.empty(); }

const NbtValue* Compound::find(std::u16string_view name) const {
  auto it = std::lower_bound(entries_.begin(), entries_.end(), name,
                             [](const CompoundEntry& e, std::u16string_view n) { return less_units(e.name, n); });
  if (it == entries_.end() || it->name != name) return nullptr;
  return &it->value;
}

NbtValue* Compound::find(std::u16string_view name) {
  return const_cast<NbtValue*>(std::as_const(*this).find(name));
}

NbtValue& Compound::insert_or_assign(Units name, NbtValue value) {
  auto it = std::lower_bound(entries_.begin(), entries_.end(), name,
                             [](const CompoundEntry& e, std::u16string_view n) { return less_units(e.name, n); });
  if (it != entries_.end() && it->name == name) {
    it->value = std::move(value);
    return it->value;
  }
  it = entries_.insert(it, CompoundEntry{std::move(name), std::move(value)});
  return it->value;
}

bool Compound::erase(std::u16string_view name) {
  auto it = std::lower_bound(entries_.begin(), entries_.end(), name,
                             [](const CompoundEntry& e, std::u16string_view n) { return less_units(e.name, n); });
  if (it == entries_.end() || it->name != name) return false;
  entries_.erase(it);
  return true;
}

Compound Compound::from_entries(std::vector<CompoundEntry> entries) {
  Compound result;
  auto by_name = [](const CompoundEntry& a, const CompoundEntry& b) { return less_units(a.name, b.name); };
  const bool strictly_sorted =
      std::adjacent_find(entries.begin(), entries.end(), [&](const CompoundEntry& a, const CompoundEntry& b) {
        return !by_name(a, b);
      }) == entries.end();
  if (strictly_sorted) {
    result.entries_ = std::move(entries);
    return result;
  }
  std::stable_sort(entries.begin(), entries.end(), by_name);
  // Of equal names (now adjacent, in their original order) the last one counts.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i + 1 < entries.size() && entries[i + 1].name == entries[i].name) continue;
    if (kept != i) entries[kept] = std::move(entries[i]);
    ++kept;
  }
  entries.resize(kept);
  result.entries_ = std::move(entries);
  return result;
}

bool operator==(const Compound& a, const Compound& b) { return a.entries_ == b.entries_; }

const NbtValue* NbtValue::get(std::string_view key) const {
  const auto* compound = as<Compound>();
  if (!compound) return nullptr;
  thread_local Units scratch;
  scratch.clear();
  append_units(key, scratch);
  return compound->find(scratch);
}

bool operator==(const NbtValue& a, const NbtValue& b) {
  if (a.data.index() != b.data.index()) return false;
  if (const auto* f = a.as<float>()) return same_bits_or_both_nan(*f, *b.as<float>());
  if (const auto* d = a.as<double>()) return same_bits_or_both_nan(*d, *b.as<double>());
  return a.data == b.data;
}

std::string to_string(const NbtError& error) { return fmt::format("NBT at byte {}: {}", error.offset, error.message); }

std::expected<ReadResult, NbtError> read_root(std::string_view input, const NbtLimits& limits) {
  NbtReader reader(input, limits);
  return reader.read_root();
}

std::expected<std::string, NbtError> write_root(const NbtRoot& root, const NbtLimits& limits) {
  std::string buffer;
  auto written = write_value(root.name, root.value, limits, buffer);
  if (!written) return std::unexpected(written.error());
  return buffer;
}

std::optional<Units> decode_modified_utf8(std::string_view bytes) {
  Units out;
  if (!decode_into(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), out)) return std::nullopt;
  return out;
}

Units to_units(std::string_view text) {
  Units out;
  append_units(text, out);
  return out;
}

std::string to_text(std::u16string_view units) {
  std::string out;
  out.reserve(units.size());
  auto put = [&out](char32_t cp) { corvane::text::append_utf8(out, cp); };
  for (std::size_t i = 0; i < units.size(); ++i) {
    char32_t u = units[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
      put(0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00));
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      put(0xFFFD);
    } else {
      put(u);
    }
  }
  return out;
}

}  // namespace corvane::nbt
