#include "instances/record.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <vector>

#include "corvane/base/files.hpp"
#include "corvane/base/text.hpp"

namespace corvane::instances {

using json::Json;
using json::OrderedJson;
using json::Reader;
using Next = Reader::Next;

std::string_view to_string(Icon::Variant value) { return value == Icon::Variant::texture ? "texture" : "colour"; }
std::string_view to_string(Channel value) { return value == Channel::stable ? "stable" : "nightly"; }
std::string_view to_string(Profile) { return "optimized"; }
std::string_view to_string(LoaderKind value) {
  switch (value) {
    case LoaderKind::fabric: return "fabric";
    case LoaderKind::quilt: return "quilt";
    case LoaderKind::forge: return "forge";
    case LoaderKind::neoforge: return "neoforge";
  }
  return "fabric";
}

std::optional<LoaderKind> loader_kind_from(std::string_view text) {
  for (auto kind : {LoaderKind::fabric, LoaderKind::quilt, LoaderKind::forge, LoaderKind::neoforge})
    if (to_string(kind) == text) return kind;
  return std::nullopt;
}

bool Launch::is_default() const {
  return pre_launch.empty() && wrapper.empty() && post_exit.empty() && env.empty() && !gamemode && !mangohud &&
         !dedicated_gpu;
}

namespace {

using Done = std::expected<void, std::string>;

template <class T>
struct Field {
  std::string_view key;
  Done (*read)(Reader&, T&);
  bool required = false;
};

template <class M, class T>
Done assign(Reader& r, M& member) {
  auto value = json::read<M>(r);
  if (!value) return std::unexpected(value.error());
  member = std::move(*value);
  return {};
}

// An unknown member's value, kept verbatim; one nested too deeply to keep is passed over.
Done keep_unknown(Reader& r, OrderedJson& extra, std::string key) {
  Reader before = r;
  if (auto value = r.read_json<OrderedJson>()) {
    extra[std::move(key)] = std::move(*value);
    return {};
  }
  r = before;
  return r.skip_value();
}

// A record as an object (members in any order, each once, unknown ones kept in `extra`) or
// positionally as an array of its values in declared order.
template <class T, std::size_t N>
std::expected<T, std::string> read_record(Reader& r, const std::array<Field<T>, N>& fields, std::string_view name,
                                          OrderedJson T::*extra) {
  T out{};
  switch (r.peek()) {
    case Next::object: {
      if (auto open = r.begin_object(); !open) return std::unexpected(open.error());
      std::array<bool, N> seen{};
      for (;;) {
        auto key = r.next_key();
        if (!key) return std::unexpected(key.error());
        if (!*key) break;
        std::optional<std::size_t> index;
        for (std::size_t i = 0; i < N; ++i)
          if (fields[i].key == **key) index = i;
        if (index && seen[*index])
          return std::unexpected(r.error(fmt::format("duplicate field `{}`", fields[*index].key)));
        std::string unknown = index ? std::string() : std::string(**key);
        if (auto c = r.colon(); !c) return std::unexpected(c.error());
        if (!index) {
          if (auto kept = keep_unknown(r, out.*extra, std::move(unknown)); !kept) return std::unexpected(kept.error());
          continue;
        }
        seen[*index] = true;
        if (auto done = fields[*index].read(r, out); !done) return std::unexpected(done.error());
      }
      for (std::size_t i = 0; i < N; ++i)
        if (fields[i].required && !seen[i])
          return std::unexpected(r.error(fmt::format("missing field `{}`", fields[i].key)));
      return out;
    }
    case Next::array: {
      if (auto open = r.begin_array(); !open) return std::unexpected(open.error());
      std::size_t count = 0;
      for (;;) {
        auto more = r.next_element();
        if (!more) return std::unexpected(more.error());
        if (!*more) break;
        auto done = count < N ? fields[count].read(r, out) : r.skip_value();
        if (!done) return std::unexpected(done.error());
        ++count;
      }
      std::size_t needed = 0;
      for (std::size_t i = 0; i < N; ++i)
        if (fields[i].required) needed = i + 1;
      if (count > N || count < needed)
        return std::unexpected(r.error(fmt::format("invalid length {}, expected struct {} with {} elements", count,
                                                   name, N)));
      return out;
    }
    default: return std::unexpected(r.invalid_type(fmt::format("struct {}", name)));
  }
}

// A value given as its name, or as a one-member object of its name with null.
std::optional<std::string> unit_variant_name(const Json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_object() && value.size() == 1 && value.begin().value().is_null()) return value.begin().key();
  return std::nullopt;
}

std::expected<LoaderKind, std::string> read_kind(Reader& r) {
  auto value = r.read_json<Json>();
  if (!value) return std::unexpected(value.error());
  auto name = unit_variant_name(*value);
  if (!name) {
    return std::unexpected(r.error(fmt::format("invalid type: {}, expected enum Kind", json::detail::type_name(*value))));
  }
  if (auto kind = loader_kind_from(*name)) return *kind;
  return std::unexpected(r.error(fmt::format(
      "unknown variant `{}`, expected one of `fabric`, `quilt`, `forge`, `neoforge`", json::detail::shown(*name))));
}

const std::array<Field<Loader>, 2> loader_fields{{
    {"kind",
     [](Reader& r, Loader& l) -> Done {
       auto kind = read_kind(r);
       if (!kind) return std::unexpected(kind.error());
       l.kind = *kind;
       return {};
     },
     true},
    {"version", [](Reader& r, Loader& l) { return assign<std::string, Loader>(r, l.version); }, true},
}};

std::expected<Loader, std::string> read_loader_value(Reader& r) {
  return read_record(r, loader_fields, "Loader", &Loader::extra);
}

const std::array<Field<JavaGame>, 6> java_fields{{
    {"minecraft", [](Reader& r, JavaGame& j) { return assign<std::string, JavaGame>(r, j.minecraft); }, true},
    {"home", [](Reader& r, JavaGame& j) { return assign<std::optional<std::filesystem::path>, JavaGame>(r, j.home); }},
    {"memory_mb", [](Reader& r, JavaGame& j) { return assign<std::optional<std::uint32_t>, JavaGame>(r, j.memory_mb); }},
    {"jvm_args", [](Reader& r, JavaGame& j) { return assign<std::string, JavaGame>(r, j.jvm_args); }},
    {"loader",
     [](Reader& r, JavaGame& j) -> Done {
       if (r.peek() == Next::null) {
         j.loader.reset();
         return r.read_null();
       }
       auto loader = read_loader_value(r);
       if (!loader) return std::unexpected(loader.error());
       j.loader = std::move(*loader);
       return {};
     }},
    {"window", [](Reader& r, JavaGame& j) { return assign<std::optional<WindowSize>, JavaGame>(r, j.window); }},
}};

std::expected<std::optional<JavaGame>, std::string> read_java_value(Reader& r) {
  if (r.peek() == Next::null) {
    if (auto n = r.read_null(); !n) return std::unexpected(n.error());
    return std::optional<JavaGame>();
  }
  auto java = read_record(r, java_fields, "JavaGame", &JavaGame::extra);
  if (!java) return std::unexpected(java.error());
  return std::optional<JavaGame>(std::move(*java));
}

const std::array<Field<Launch>, 7> launch_fields{{
    {"pre_launch", [](Reader& r, Launch& l) { return assign<std::string, Launch>(r, l.pre_launch); }},
    {"wrapper", [](Reader& r, Launch& l) { return assign<std::string, Launch>(r, l.wrapper); }},
    {"post_exit", [](Reader& r, Launch& l) { return assign<std::string, Launch>(r, l.post_exit); }},
    {"env", [](Reader& r, Launch& l) { return assign<std::map<std::string, std::string>, Launch>(r, l.env); }},
    {"gamemode", [](Reader& r, Launch& l) { return assign<bool, Launch>(r, l.gamemode); }},
    {"mangohud", [](Reader& r, Launch& l) { return assign<bool, Launch>(r, l.mangohud); }},
    {"dedicated_gpu", [](Reader& r, Launch& l) { return assign<bool, Launch>(r, l.dedicated_gpu); }},
}};

std::expected<std::optional<Icon>, std::string> read_icon_value(Reader& r) {
  switch (r.peek()) {
    case Next::null:
      if (auto n = r.read_null(); !n) return std::unexpected(n.error());
      return std::optional<Icon>();
    case Next::object: break;
    default: return std::unexpected(r.invalid_type("enum Icon"));
  }
  if (auto open = r.begin_object(); !open) return std::unexpected(open.error());
  auto key = r.next_key();
  if (!key) return std::unexpected(key.error());
  if (!*key) return std::unexpected(r.error("invalid type: empty map, expected enum Icon"));
  Icon icon;
  if (**key == "texture") {
    icon.variant = Icon::Variant::texture;
  } else if (**key == "colour") {
    icon.variant = Icon::Variant::colour;
  } else {
    return std::unexpected(r.error(
        fmt::format("unknown variant `{}`, expected `texture` or `colour`", json::detail::shown(**key))));
  }
  if (auto c = r.colon(); !c) return std::unexpected(c.error());
  auto text = json::read<std::string>(r);
  if (!text) return std::unexpected(text.error());
  icon.text = std::move(*text);
  auto end = r.next_key();
  if (!end) return std::unexpected(end.error());
  if (*end) return std::unexpected(r.error("invalid length, expected enum Icon with one member"));
  return std::optional<Icon>(std::move(icon));
}

const std::array<Field<Meta>, 11> meta_fields{{
    {"name", [](Reader& r, Meta& m) { return assign<std::optional<std::string>, Meta>(r, m.name); }},
    {"icon",
     [](Reader& r, Meta& m) -> Done {
       auto icon = read_icon_value(r);
       if (!icon) return std::unexpected(icon.error());
       m.icon = std::move(*icon);
       return {};
     }},
    {"group", [](Reader& r, Meta& m) { return assign<std::optional<std::string>, Meta>(r, m.group); }},
    {"version", [](Reader& r, Meta& m) { return assign<std::optional<std::string>, Meta>(r, m.version); }},
    {"channel",
     [](Reader& r, Meta& m) -> Done {
       auto value = r.read_json<Json>();
       if (!value) return std::unexpected(value.error());
       m.channel = meta::read_channel(*value);
       return {};
     }},
    {"native_profile",
     [](Reader& r, Meta& m) -> Done {
       auto value = r.read_json<Json>();
       if (!value) return std::unexpected(value.error());
       m.native_profile = meta::read_profile(*value);
       return {};
     }},
    {"played_secs", [](Reader& r, Meta& m) { return assign<std::uint64_t, Meta>(r, m.played_secs); }},
    {"last_played", [](Reader& r, Meta& m) { return assign<std::optional<std::uint64_t>, Meta>(r, m.last_played); }},
    {"launch",
     [](Reader& r, Meta& m) -> Done {
       auto launch = read_record(r, launch_fields, "Launch", &Launch::extra);
       if (!launch) return std::unexpected(launch.error());
       m.launch = std::move(*launch);
       return {};
     }},
    {"java",
     [](Reader& r, Meta& m) -> Done {
       auto java = read_java_value(r);
       if (!java) return std::unexpected(java.error());
       m.java = std::move(*java);
       return {};
     }},
    {"java_kept",
     [](Reader& r, Meta& m) -> Done {
       auto java = read_java_value(r);
       if (!java) return std::unexpected(java.error());
       m.java_kept = std::move(*java);
       return {};
     }},
}};

// Where a reader stands in `text`, from the position its messages end with.
std::size_t offset_in(std::string_view text, const std::string& message) {
  std::size_t line = 1, column = 0;
  auto at = message.rfind(" at line ");
  if (at != std::string::npos) std::sscanf(message.c_str() + at, " at line %zu column %zu", &line, &column);
  std::size_t start = 0;
  for (std::size_t l = 1; l < line; ++l) {
    auto next = text.find('\n', start);
    if (next == std::string_view::npos) break;
    start = next + 1;
  }
  return std::min(text.size(), start + column);
}

// One record under `instances`. A value that is well-formed JSON but no record is kept as the
// text it is, so the other instances still read and it is written back unchanged; malformed
// JSON fails the file.
std::expected<Meta, std::string> read_meta_kept(Reader& r, std::string_view text) {
  r.peek();
  Reader before = r;
  auto meta = read_record(r, meta_fields, "Meta", &Meta::extra);
  if (meta) return meta;
  r = before;
  const auto start = offset_in(text, r.error(""));
  if (auto skipped = r.skip_value(); !skipped) return std::unexpected(skipped.error());
  const auto end = offset_in(text, r.error(""));
  Meta broken;
  broken.unreadable = std::move(meta.error());
  broken.raw = std::string(text.substr(start, end > start ? end - start : 0));
  return broken;
}

std::expected<void, std::string> read_instances_member(Reader& r, std::string_view text, Store& store) {
  if (r.peek() != Next::object) return std::unexpected(r.invalid_type("a map"));
  if (auto open = r.begin_object(); !open) return std::unexpected(open.error());
  store.instances.clear();
  for (;;) {
    auto key = r.next_key();
    if (!key) return std::unexpected(key.error());
    if (!*key) break;
    std::string name(**key);
    if (auto c = r.colon(); !c) return std::unexpected(c.error());
    auto meta = read_meta_kept(r, text);
    if (!meta) return std::unexpected(meta.error());
    store.instances.insert_or_assign(std::move(name), std::move(*meta));  // the later of two keeps
  }
  return {};
}

std::expected<Store, std::string> read_store(Reader& r, std::string_view text) {
  Store store;
  switch (r.peek()) {
    case Next::object: {
      if (auto open = r.begin_object(); !open) return std::unexpected(open.error());
      bool seen = false;
      for (;;) {
        auto key = r.next_key();
        if (!key) return std::unexpected(key.error());
        if (!*key) break;
        const bool known = **key == "instances";
        if (known && seen) return std::unexpected(r.error("duplicate field `instances`"));
        std::string unknown = known ? std::string() : std::string(**key);
        if (auto c = r.colon(); !c) return std::unexpected(c.error());
        if (!known) {
          if (auto kept = keep_unknown(r, store.extra, std::move(unknown)); !kept) return std::unexpected(kept.error());
          continue;
        }
        seen = true;
        if (auto done = read_instances_member(r, text, store); !done) return std::unexpected(done.error());
      }
      return store;
    }
    case Next::array: {
      if (auto open = r.begin_array(); !open) return std::unexpected(open.error());
      std::size_t count = 0;
      for (;;) {
        auto more = r.next_element();
        if (!more) return std::unexpected(more.error());
        if (!*more) break;
        auto done = count == 0 ? read_instances_member(r, text, store) : r.skip_value();
        if (!done) return std::unexpected(done.error());
        ++count;
      }
      if (count > 1) return std::unexpected(r.error(fmt::format("invalid length {}, expected struct Store with 1 element", count)));
      return store;
    }
    default: return std::unexpected(r.invalid_type("struct Store"));
  }
}

void append_extra(OrderedJson& out, const OrderedJson& extra) {
  if (!extra.is_object()) return;
  for (auto it = extra.begin(); it != extra.end(); ++it)
    if (!out.contains(it.key())) out[it.key()] = it.value();
}

template <class F, class Read>
std::expected<F, std::string> parse_one(std::string_view text, Read read) {
  try {
    Reader r(text);
    auto out = read(r);
    if (!out) return out;
    if (auto end = r.finish(); !end) return std::unexpected(end.error());
    return out;
  } catch (const Json::exception& e) {
    return std::unexpected(std::string(e.what()));
  }
}

}  // namespace

namespace meta {

std::optional<Channel> read_channel(const Json& value) {
  auto name = unit_variant_name(value);
  if (!name) return std::nullopt;
  if (*name == "stable") return Channel::stable;
  if (*name == "nightly") return Channel::nightly;
  return std::nullopt;
}

std::optional<Profile> read_profile(const Json& value) {
  auto name = unit_variant_name(value);
  if (name && *name == "optimized") return Profile::optimized;
  return std::nullopt;
}

}  // namespace meta

OrderedJson icon_json(const Icon& icon) {
  OrderedJson out = OrderedJson::object();
  out[std::string(to_string(icon.variant))] = icon.text;
  return out;
}

OrderedJson loader_json(const Loader& loader) {
  OrderedJson out = OrderedJson::object();
  out["kind"] = to_string(loader.kind);
  out["version"] = loader.version;
  append_extra(out, loader.extra);
  return out;
}

OrderedJson java_json(const JavaGame& java) {
  OrderedJson out = OrderedJson::object();
  out["minecraft"] = java.minecraft;
  if (java.home) out["home"] = java.home->string();
  if (java.memory_mb) out["memory_mb"] = *java.memory_mb;
  if (!java.jvm_args.empty()) out["jvm_args"] = java.jvm_args;
  if (java.loader) out["loader"] = loader_json(*java.loader);
  if (java.window) out["window"] = OrderedJson::array({(*java.window)[0], (*java.window)[1]});
  append_extra(out, java.extra);
  return out;
}

OrderedJson launch_json(const Launch& launch) {
  OrderedJson out = OrderedJson::object();
  if (!launch.pre_launch.empty()) out["pre_launch"] = launch.pre_launch;
  if (!launch.wrapper.empty()) out["wrapper"] = launch.wrapper;
  if (!launch.post_exit.empty()) out["post_exit"] = launch.post_exit;
  if (!launch.env.empty()) {
    OrderedJson env = OrderedJson::object();
    for (const auto& [name, value] : launch.env) env[name] = value;
    out["env"] = std::move(env);
  }
  if (launch.gamemode) out["gamemode"] = true;
  if (launch.mangohud) out["mangohud"] = true;
  if (launch.dedicated_gpu) out["dedicated_gpu"] = true;
  append_extra(out, launch.extra);
  return out;
}

OrderedJson meta_json(const Meta& meta) {
  if (meta.unreadable) return OrderedJson();  // its text may nest beyond what a tree can hold
  OrderedJson out = OrderedJson::object();
  if (meta.name) out["name"] = *meta.name;
  if (meta.icon) out["icon"] = icon_json(*meta.icon);
  if (meta.group) out["group"] = *meta.group;
  if (meta.version) out["version"] = *meta.version;
  if (meta.channel) out["channel"] = to_string(*meta.channel);
  if (meta.native_profile) out["native_profile"] = to_string(*meta.native_profile);
  if (meta.played_secs != 0) out["played_secs"] = meta.played_secs;
  if (meta.last_played) out["last_played"] = *meta.last_played;
  auto launch = launch_json(meta.launch);
  if (!launch.empty()) out["launch"] = std::move(launch);
  if (meta.java) out["java"] = java_json(*meta.java);
  if (meta.java_kept) out["java_kept"] = java_json(*meta.java_kept);
  append_extra(out, meta.extra);
  return out;
}

std::expected<Store, std::string> parse_store(std::string_view text) {
  return parse_one<Store>(text, [text](Reader& r) { return read_store(r, text); });
}

namespace {

std::string dumped(const OrderedJson& value, int indent) {
  auto text = value.dump(2, ' ', false, OrderedJson::error_handler_t::replace);
  // Strings never hold a raw line break, so every one starts a line to indent.
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    out.push_back(c);
    if (c == '\n') out.append(static_cast<std::size_t>(indent), ' ');
  }
  return out;
}

std::string key_text(const std::string& key) {
  return OrderedJson(key).dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
}

}  // namespace

// Laid out as a two-space pretty dump; a record kept unread goes in as the text it was.
std::string serialize_store(const Store& store) {
  std::string out = "{\n  \"instances\": {";
  bool first = true;
  for (const auto& [key, meta] : store.instances) {
    out += first ? "\n    " : ",\n    ";
    first = false;
    out += key_text(key);
    out += ": ";
    out += meta.unreadable ? meta.raw : dumped(meta_json(meta), 4);
  }
  if (!first) out += "\n  ";
  out += "}";
  if (store.extra.is_object()) {
    for (auto it = store.extra.begin(); it != store.extra.end(); ++it) {
      if (it.key() == "instances") continue;
      out += ",\n  ";
      out += key_text(it.key());
      out += ": ";
      out += dumped(it.value(), 2);
    }
  }
  out += "\n}";
  return out;
}

std::expected<Icon, std::string> read_icon(std::string_view text) {
  auto icon = parse_one<std::optional<Icon>>(text, read_icon_value);
  if (!icon) return std::unexpected(icon.error());
  if (!*icon) return std::unexpected(std::string("invalid type: null, expected enum Icon"));
  return **icon;
}

std::expected<Loader, std::string> read_loader(std::string_view text) {
  return parse_one<Loader>(text, read_loader_value);
}

std::expected<WindowSize, std::string> read_window(std::string_view text) {
  return json::parse_strict<WindowSize>(text);
}

std::expected<Store, std::string> read_instances_json(const std::filesystem::path& folder) {
  const auto path = folder / "instances.json";
  auto content = files::read_raw(path, store_size_limit);
  if (!content) {
    struct stat link {};
    if (content.error().missing() && ::lstat(path.c_str(), &link) != 0) return Store{};
    if (content.error().missing())
      return std::unexpected(fmt::format("{}: {}", path.string(), std::error_code(ENOENT, std::system_category()).message()));
    return std::unexpected(fmt::format("{}: {}", path.string(), content.error().reason));
  }
  std::string_view rest = *content;
  while (!rest.empty()) {
    auto step = text::decode_utf8(rest);
    if (!step.valid || !text::is_white_space(step.code_point)) break;
    rest.remove_prefix(step.length);
  }
  if (rest.empty() || rest.front() != '{') return std::unexpected(fmt::format("{}: expected a JSON object", path.string()));
  auto store = parse_store(*content);
  if (!store) return std::unexpected(fmt::format("{}: {}", path.string(), store.error()));
  return store;
}

std::expected<void, std::string> write_instances_json(const std::filesystem::path& folder, const Store& store) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return std::unexpected(fmt::format("{}: {}", folder.string(), ec.message()));
  const auto path = folder / "instances.json";
  auto written = files::write_atomic_raw(path, serialize_store(store), {.temp_name = ".tmp{pid}"});
  if (!written) return std::unexpected(fmt::format("{}: {}", path.string(), std::error_code(written.error(), std::system_category()).message()));
  return {};
}

}  // namespace corvane::instances
