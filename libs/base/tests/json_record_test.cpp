#include "corvane/base/json_record.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "corvane/test/temp_home.hpp"

namespace corvane::json {

// A small sample record that shows every rule of the layer.
enum class Shade { light, dark };

struct Inner {
  int width = 800;
  int height = 600;
};

struct Sample {
  std::string name = "default";
  Shade shade = Shade::dark;
  std::optional<std::string> note;      // left out when unset
  std::optional<std::string> selected;  // null when unset
  std::vector<std::string> tags;        // left out when empty
  Inner window;
  bool enabled = true;
};

template <>
struct Codec<Shade> {
  static std::expected<Shade, std::string> decode(const Json& j) {
    if (j == "light") return Shade::light;
    if (j == "dark") return Shade::dark;
    return std::unexpected(fmt::format("unknown variant {}, expected `light` or `dark`", j.dump()));
  }
  static OrderedJson encode(const Shade& s) { return s == Shade::light ? "light" : "dark"; }
};

template <>
struct RecordOf<Inner> {
  static const Record<Inner>& get() {
    static const auto record = Record<Inner>().field("width", &Inner::width).field("height", &Inner::height);
    return record;
  }
};

template <>
struct RecordOf<Sample> {
  static const Record<Sample>& get() {
    static const auto record = Record<Sample>()
                                   .field("name", &Sample::name)
                                   .field("shade", &Sample::shade)
                                   .field("note", &Sample::note, Written::when_set)
                                   .field("selected", &Sample::selected, Written::null_when_none)
                                   .field("tags", &Sample::tags, Written::when_not_empty)
                                   .field("window", &Sample::window)
                                   .field("enabled", &Sample::enabled);
    return record;
  }
};

// A record with required keys, a 64-bit count and a free value, read in both modes.
struct Entry {
  std::string key;
  std::uint64_t count = 0;
  std::optional<std::string> note;
  Inner window;
  std::optional<Json> data;
};

template <>
struct RecordOf<Entry> {
  static const Record<Entry>& get() {
    static const auto record = Record<Entry>({.name = "Entry"})
                                   .required("key", &Entry::key)
                                   .required("count", &Entry::count)
                                   .field("note", &Entry::note, Written::when_set)
                                   .field("window", &Entry::window)
                                   .field("data", &Entry::data, Written::when_set);
    return record;
  }
};

// A codec that uses the library's throwing accessors.
struct Loud {
  std::string text;
};
template <>
struct Codec<Loud> {
  static std::expected<Loud, std::string> decode(const Json& j) { return Loud{j.get<std::string>()}; }
  static OrderedJson encode(const Loud& v) { return v.text; }
};
struct Holder {
  Loud loud;
  Shade shade = Shade::dark;
};
template <>
struct RecordOf<Holder> {
  static const Record<Holder>& get() {
    static const auto record = Record<Holder>().field("loud", &Holder::loud).field("shade", &Holder::shade);
    return record;
  }
};

namespace {

const Record<Sample>& sample() { return RecordOf<Sample>::get(); }

TEST(JsonRecord, MissingKeysTakeDefaultsAndOutputFollowsTheTable) {
  auto s = sample().parse(R"({"enabled": false})").value();
  EXPECT_EQ(s.name, "default");
  EXPECT_EQ(s.shade, Shade::dark);
  EXPECT_FALSE(s.enabled);
  EXPECT_EQ(sample().dump(s),
            "{\n"
            "  \"name\": \"default\",\n"
            "  \"shade\": \"dark\",\n"
            "  \"selected\": null,\n"
            "  \"window\": {\n"
            "    \"width\": 800,\n"
            "    \"height\": 600\n"
            "  },\n"
            "  \"enabled\": false\n"
            "}");
}

TEST(JsonRecord, WrittenWhenRules) {
  Sample s;
  s.note = "hello";
  s.selected = "main";
  s.tags = {"a"};
  auto j = sample().write(s);
  EXPECT_EQ(j["note"], "hello");
  EXPECT_EQ(j["selected"], "main");
  EXPECT_EQ(j["tags"], OrderedJson::array({"a"}));
  // Round trip gives the same record.
  auto back = sample().parse(j.dump()).value();
  EXPECT_EQ(back.note, s.note);
  EXPECT_EQ(back.tags, s.tags);
}

TEST(JsonRecord, LastOfADuplicateKeyCounts) {
  auto s = sample().parse(R"({"name": "first", "name": "second"})").value();
  EXPECT_EQ(s.name, "second");
}

TEST(JsonRecord, UnknownKeysAreIgnoredOrRefused) {
  EXPECT_TRUE(sample().parse(R"({"future": 1})"));
  auto closed = Record<Inner>(Record<Inner>::Options{.unknown = Unknown::refuse}).field("width", &Inner::width);
  auto r = closed.parse(R"({"width": 1, "depth": 2})");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "unknown field `depth`");
  EXPECT_EQ(closed.parse_strict(R"({"width": 1, "depth": 2})").error(), "unknown field `depth` at line 1 column 20");
}

TEST(JsonRecord, ArraysAreReadAsPositionalRecords) {
  auto inner = RecordOf<Inner>::get().parse("[1024]").value();
  EXPECT_EQ(inner.width, 1024);
  EXPECT_EQ(inner.height, 600);
  EXPECT_FALSE(RecordOf<Inner>::get().parse("[1, 2, 3]"));
}

TEST(JsonRecord, WrongTypesAreRefusedWithTheKey) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {R"({"name": 5})", "name: invalid type: integer `5`, expected a string"},
      {R"({"enabled": "yes"})", "enabled: invalid type: string \"yes\", expected a boolean"},
      {R"({"window": {"width": 1.5}})", "window: width: invalid type: floating point `1.5`, expected an integer"},
      {R"({"window": {"width": 99999999999}})", "window: width: invalid value: integer `99999999999` is out of range"},
      {R"({"shade": "blue"})", "shade: unknown variant \"blue\", expected `light` or `dark`"},
      {R"({"tags": "a"})", "tags: invalid type: string \"a\", expected a sequence"},
      {R"([1, 2])", "name: invalid type: integer `1`, expected a string"},
      {R"("text")", "invalid type: string \"text\", expected a map"},
  };
  for (const auto& c : cases) {
    auto r = sample().parse(c.text);
    ASSERT_FALSE(r) << c.text;
    EXPECT_EQ(r.error(), c.error) << c.text;
  }
  EXPECT_FALSE(sample().parse("{not json"));
}

TEST(JsonRecord, ForgivingRecordsFallBackPerKey) {
  auto forgiving = Record<Sample>(Record<Sample>::Options{.bad_value = BadValue::use_default})
                       .field("name", &Sample::name)
                       .field("window", &Sample::window)
                       .field("enabled", &Sample::enabled);
  std::vector<std::string> fell_back;
  auto s = forgiving.parse(R"({"name": 7, "window": {"width": 1, "height": "x"}, "enabled": false})", &fell_back)
               .value();
  EXPECT_EQ(s.name, "default");
  EXPECT_EQ(s.window.width, 800);  // the whole field falls back, not half of it
  EXPECT_FALSE(s.enabled);         // the good key is kept
  EXPECT_EQ(fell_back, (std::vector<std::string>{"name", "window"}));
}

// The record as compact JSON, or the error.
std::string outcome(const std::expected<Entry, std::string>& read) {
  return read ? RecordOf<Entry>::get().write(*read).dump() : read.error();
}

std::string nested(std::size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); }

TEST(JsonRecord, BothModesOverOneRecord) {
  const std::string plain = R"({"key":"a","count":1,"window":{"width":800,"height":600}})";
  struct Case {
    std::string name;
    std::string text;
    std::string lenient;  // the record read, as compact JSON, or the error
    std::string strict;
  };
  const Case cases[] = {
      {"plain", R"({"key":"a","count":1})", plain, plain},
      {"duplicate key", R"({"key":"b","key":"a","count":1})", plain, "duplicate field `key` at line 1 column 16"},
      {"duplicate nested key", R"({"key":"a","count":1,"window":{"width":5,"width":800}})", plain,
       "duplicate field `width` at line 1 column 48"},
      {"missing required key", R"({"count":1})", "missing field `key`", "missing field `key` at line 1 column 11"},
      {"second required key missing", R"({"key":"a"})", "missing field `count`",
       "missing field `count` at line 1 column 11"},
      {"unknown keys skipped", R"({"later":{"x":[1,"y",null]},"key":"a","count":1,"z":true})", plain, plain},
      {"deep unknown key skipped", R"({"key":"a","count":1,"later":)" + nested(300) + "}", plain, plain},
      // The lenient mode reads the value of a known key whole, unknown keys inside it too.
      {"deep unknown key inside a known one", R"({"key":"a","count":1,"window":{"later":)" + nested(300) + "}}",
       "recursion limit exceeded at line 1 column 165", plain},
      {"positional", R"(["a",1])", plain, plain},
      {"positional with every value", R"(["a",1,"n",[2,3],{"x":1}])",
       R"({"key":"a","count":1,"note":"n","window":{"width":2,"height":3},"data":{"x":1}})",
       R"({"key":"a","count":1,"note":"n","window":{"width":2,"height":3},"data":{"x":1}})"},
      {"positional too short", R"(["a"])", "invalid length 1, expected 5 elements",
       "invalid length 1, expected 5 elements at line 1 column 5"},
      {"positional too long", R"(["a",1,null,[],null,6])", "invalid length 6, expected 5 elements",
       "invalid length 6, expected 5 elements at line 1 column 22"},
      {"largest count", R"({"key":"a","count":18446744073709551615})",
       R"({"key":"a","count":18446744073709551615,"window":{"width":800,"height":600}})",
       R"({"key":"a","count":18446744073709551615,"window":{"width":800,"height":600}})"},
      {"negative count", R"({"key":"a","count":-1})", "count: invalid value: integer `-1` is out of range",
       "invalid value: integer `-1`, expected u64 at line 1 column 21"},
      {"fraction", R"({"key":"a","count":2.0})", "count: invalid type: floating point `2.0`, expected an integer",
       "invalid type: floating point `2.0`, expected u64 at line 1 column 22"},
      {"exponent", R"({"key":"a","count":1e3})", "count: invalid type: floating point `1000.0`, expected an integer",
       "invalid type: floating point `1000.0`, expected u64 at line 1 column 22"},
      {"beyond 64 bits", R"({"key":"a","count":18446744073709551616})",
       "count: invalid type: floating point `1.8446744073709552e+19`, expected an integer",
       "invalid type: floating point `1.8446744073709552e+19`, expected u64 at line 1 column 39"},
      {"beyond double range", R"({"key":"a","count":1e400})", "number out of range at line 1 column 24",
       "number out of range at line 1 column 24"},
      {"beyond double range, skipped", R"({"key":"a","count":1,"zz":-1e400})", plain, plain},
      {"beyond double range in a free value", R"({"key":"a","count":1,"data":[1e400]})",
       "number out of range at line 1 column 34", "number out of range at line 1 column 34"},
      {"depth 127", R"({"key":"a","count":1,"data":)" + nested(126) + "}",
       R"({"key":"a","count":1,"window":{"width":800,"height":600},"data":)" + nested(126) + "}",
       R"({"key":"a","count":1,"window":{"width":800,"height":600},"data":)" + nested(126) + "}"},
      {"depth 128", R"({"key":"a","count":1,"data":)" + nested(127) + "}",
       "recursion limit exceeded at line 1 column 155", "recursion limit exceeded at line 1 column 155"},
      {"trailing white space", "{\"key\":\"a\",\"count\":1} \t\r\n", plain, plain},
      {"trailing text", R"({"key":"a","count":1} x)", "trailing characters at line 1 column 23",
       "trailing characters at line 1 column 23"},
      {"trailing comma", R"({"key":"a","count":1,})", "trailing comma at line 1 column 22",
       "trailing comma at line 1 column 22"},
      {"null where a text is needed", R"({"key":null,"count":1})", "key: invalid type: null, expected a string",
       "invalid type: null, expected a string at line 1 column 11"},
      {"not a record", R"("text")", "invalid type: string \"text\", expected struct Entry",
       "invalid type: string \"text\", expected struct Entry at line 1 column 6"},
      {"empty text", "", "EOF while parsing a value at line 1 column 0", "EOF while parsing a value at line 1 column 0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(outcome(RecordOf<Entry>::get().parse(c.text)), c.lenient) << "lenient: " << c.name;
    EXPECT_EQ(outcome(RecordOf<Entry>::get().parse_strict(c.text)), c.strict) << "strict: " << c.name;
  }
}

TEST(JsonRecord, ErrorsNameTheLineAndColumn) {
  auto r = RecordOf<Entry>::get().parse_strict("{\n  \"key\": \"a\",\n  \"count\": 1,\n  \"key\": \"b\"\n}");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "duplicate field `key` at line 4 column 7");
  auto syntax = RecordOf<Entry>::get().parse("{\n  \"key\" \"a\"\n}");
  ASSERT_FALSE(syntax);
  EXPECT_EQ(syntax.error(), "expected `:` at line 2 column 9");
}

TEST(JsonRecord, HugeNestingIsRefusedInBothModes) {
  const std::size_t size = 10u << 20;
  std::string arrays(size, '[');
  std::string objects;
  std::string under_known_key = R"({"key":"a","count":1,"data":)";
  while (objects.size() < size) objects += R"({"a":)";
  while (under_known_key.size() < size) under_known_key += R"({"a":)";
  for (const auto* text : {&arrays, &objects, &under_known_key}) {
    auto lenient = RecordOf<Entry>::get().parse(*text);
    auto strict = RecordOf<Entry>::get().parse_strict(*text);
    ASSERT_FALSE(lenient);
    ASSERT_FALSE(strict);
    EXPECT_LT(lenient.error().size(), 100u) << lenient.error();
    EXPECT_LT(strict.error().size(), 100u) << strict.error();
    EXPECT_FALSE(parse_strict<Json>(*text));
  }
  EXPECT_EQ(RecordOf<Entry>::get().parse_strict(under_known_key).error(),
            "recursion limit exceeded at line 1 column 659");
}

TEST(JsonRecord, ListsAndMapsReadStrictly) {
  auto rows = parse_strict<std::vector<Entry>>(R"([{"key":"a","count":1},["b",2]])");
  ASSERT_TRUE(rows) << rows.error();
  ASSERT_EQ(rows->size(), 2u);
  EXPECT_EQ((*rows)[1].key, "b");
  EXPECT_EQ(parse_strict<std::vector<Entry>>(R"([{"key":"a","count":1},{"count":2}])").error(),
            "missing field `key` at line 1 column 34");
  EXPECT_EQ(parse_strict<std::vector<Entry>>(R"({"key":"a"})").error(),
            "invalid type: map, expected a sequence at line 1 column 1");

  // Free keys: the later of two keeps, in ascending order.
  auto env = parse_strict<std::map<std::string, std::string>>(R"({"b":"1","a":"2","b":"3"})");
  ASSERT_TRUE(env);
  EXPECT_EQ(*env, (std::map<std::string, std::string>{{"a", "2"}, {"b", "3"}}));

  using Pair = std::array<std::uint32_t, 2>;
  EXPECT_EQ(parse_strict<Pair>("[1280, 720]").value(), (Pair{1280, 720}));
  EXPECT_EQ(parse_strict<Pair>("[1280]").error(), "invalid length 1, expected 2 elements at line 1 column 6");
  EXPECT_EQ(parse_strict<Pair>("[1, 2, 3]").error(), "invalid length 3, expected 2 elements at line 1 column 9");
  EXPECT_EQ(parse_strict<Pair>("[4294967296, 1]").error(),
            "invalid value: integer `4294967296`, expected u32 at line 1 column 11");
  EXPECT_EQ(decode<Pair>(Json::parse("[1]")).error(), "invalid length 1, expected 2 elements");
}

TEST(JsonRecord, StringsAreCheckedAndDecoded) {
  struct Case {
    const char* text;
    const char* read;  // or the error
  };
  const Case cases[] = {
      {R"("plain")", "plain"},
      {R"("a\"b\\c\/d\n\t")", "a\"b\\c/d\n\t"},
      {R"("\u00e9\ud83d\ude00")", "\xC3\xA9\xF0\x9F\x98\x80"},
      {"\"caf\xC3\xA9\"", "caf\xC3\xA9"},
      {"\"\xC3\"", "invalid unicode code point at line 1 column 2"},
      {"\"\xED\xA0\x80\"", "invalid unicode code point at line 1 column 4"},
      {R"("\ud83d")", "lone leading surrogate in hex escape at line 1 column 7"},
      {R"("\ude00")", "lone trailing surrogate in hex escape at line 1 column 7"},
      {R"("\x")", "invalid escape at line 1 column 3"},
      {"\"a\nb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0"},
      {R"("open)", "EOF while parsing a string at line 1 column 5"},
  };
  for (const auto& c : cases) {
    auto r = parse_strict<std::string>(c.text);
    EXPECT_EQ(r ? *r : r.error(), c.read) << c.text;
  }
  // An error never shows more than a short prefix of a long text.
  auto long_text = RecordOf<Entry>::get().parse_strict(R"({"key":"a","count":")" + std::string(100000, 'x') + "\"}");
  ASSERT_FALSE(long_text);
  EXPECT_LT(long_text.error().size(), 200u);
  auto lenient = RecordOf<Entry>::get().parse(R"({"key":"a","count":")" + std::string(100000, 'x') + "\"}");
  ASSERT_FALSE(lenient);
  EXPECT_LT(lenient.error().size(), 200u);
}

TEST(JsonRecord, LibraryExceptionsBecomeErrors) {
  for (bool strict : {false, true}) {
    auto r = strict ? RecordOf<Holder>::get().parse_strict(R"({"loud": 5})") : RecordOf<Holder>::get().parse(R"({"loud": 5})");
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().find("type must be string"), std::string::npos) << r.error();
  }
  // Codecs see the whole value; in the strict mode their error gets the position.
  EXPECT_EQ(RecordOf<Holder>::get().parse_strict(R"({"shade": "blue"})").error(),
            "unknown variant \"blue\", expected `light` or `dark` at line 1 column 16");
}

TEST(JsonRecord, CodecsNeverSeeValuesBeyondTheLimit) {
  // A codec's error may show the value it was given, so nothing deeper may reach it.
  const std::string text = R"({"shade": )" + nested(175000) + "}";
  EXPECT_EQ(RecordOf<Holder>::get().parse(text).error(), "recursion limit exceeded at line 1 column 137");
  EXPECT_EQ(RecordOf<Holder>::get().parse_strict(text).error(), "recursion limit exceeded at line 1 column 137");
}

TEST(JsonRecord, ByteOrderMarkIsReadLeniently) {
  const std::string text = "\xEF\xBB\xBF{\"key\":\"a\",\"count\":1}";
  EXPECT_TRUE(RecordOf<Entry>::get().parse(text));
  EXPECT_EQ(RecordOf<Entry>::get().parse_strict(text).error(), "expected value at line 1 column 1");
}

TEST(JsonRecord, ReadingAFile) {
  test::TempDir dir;
  auto file = dir.path() / "entry.json";
  test::write_file(file, "{\"key\": \"a\",\n \"count\": -1}\n");
  EXPECT_EQ(read_file_strict<Entry>(file, 1024).error(),
            file.string() + ": invalid value: integer `-1`, expected u64 at line 2 column 12");
  EXPECT_EQ(read_file_strict<Entry>(file, 10).error(), file.string() + ": larger than 10 bytes");
  test::write_file(file, R"({"key": "a", "count": 7})");
  EXPECT_EQ(read_file_strict<Entry>(file, 1024).value().count, 7u);

  auto missing = dir.path() / "missing.json";
  EXPECT_EQ(read_file_strict<Entry>(missing, 1024).error(), missing.string() + ": No such file or directory");
  auto fifo = dir.path() / "fifo.json";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(read_file_strict<Entry>(fifo, 1024).error(), fifo.string() + ": not a regular file");
  EXPECT_EQ(read_file_strict<Entry>(dir.path(), 1024).error(), dir.path().string() + ": not a regular file");
}

}  // namespace
}  // namespace corvane::json
