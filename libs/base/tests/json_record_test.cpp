#include "corvane/base/json_record.hpp"

#include <gtest/gtest.h>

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
  auto strict = Record<Inner>(Record<Inner>::Options{.unknown = Unknown::refuse}).field("width", &Inner::width);
  auto r = strict.parse(R"({"width": 1, "depth": 2})");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "unknown field `depth`");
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

}  // namespace
}  // namespace corvane::json
