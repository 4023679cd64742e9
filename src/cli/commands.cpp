#include "cli/commands.hpp"

#include <array>
#include <charconv>

#include "cli/command_tree.hpp"
#include "corvane/base/assert.hpp"

namespace corvane::cli {

namespace {

const std::string missing_subcommand = "a subcommand is required but one was not provided";

std::string unrecognized(std::string_view name) {
  return "the subcommand '" + std::string(name) + "' wasn't recognized";
}

// Reads fields by id, in the order the caller asks; the first absent required one is the error.
class Reader {
 public:
  explicit Reader(const Matches& m) : m_(m) {}

  std::string text(const char* id) {
    auto v = m_.one(id);
    if (!v) {
      missing(id);
      return {};
    }
    return *v;
  }
  Path path(const char* id) { return Path(text(id)); }
  Text opt(const char* id) { return m_.one(id); }
  std::optional<Path> opt_path(const char* id) {
    auto v = m_.one(id);
    return v ? std::optional<Path>(Path(*v)) : std::nullopt;
  }
  bool flag(const char* id) {
    if (!m_.has(id)) missing(id);
    return m_.flag(id);
  }
  std::vector<std::string> list(const char* id) { return m_.many(id); }
  template <class N>
  N number(const char* id) {
    std::string t = text(id);
    if (!t.empty() && t.front() == '+') t.erase(0, 1);
    N value{};
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
    // The parser checked every number; a value it let through always reads.
    CORVANE_ASSERT(error_ || (ec == std::errc() && end == t.data() + t.size()),
                   "Mismatch between definition and access of a number");
    return value;
  }
  template <class N>
  std::optional<N> opt_number(const char* id) {
    if (!m_.one(id)) return std::nullopt;
    return number<N>(id);
  }
  template <class E>
  E choice(const char* id, std::initializer_list<std::pair<std::string_view, E>> table) {
    std::string t = text(id);
    for (auto& [name, value] : table)
      if (name == t) return value;
    // The parser allowed only these names; anything else is a disagreement with the tree.
    CORVANE_ASSERT(error_.has_value(), "Mismatch between definition and access of a value list");
    return table.begin()->second;
  }
  template <class E>
  std::optional<E> opt_choice(const char* id, std::initializer_list<std::pair<std::string_view, E>> table) {
    if (!m_.one(id)) return std::nullopt;
    return choice(id, table);
  }

  template <class T>
  std::expected<T, std::string> done(T value) {
    if (error_) return std::unexpected(*error_);
    return value;
  }

 private:
  void missing(const char* id) {
    if (!error_) error_ = "the following required argument was not provided: " + std::string(id);
  }
  const Matches& m_;
  std::optional<std::string> error_;
};

const std::initializer_list<std::pair<std::string_view, PackKindArg>> pack_kinds = {{"resource", PackKindArg::Resource},
                                                                                    {"shader", PackKindArg::Shader}};
const std::initializer_list<std::pair<std::string_view, KindArg>> kinds = {{"mod", KindArg::Mod},
                                                                           {"resource", KindArg::Resource},
                                                                           {"modpack", KindArg::Modpack},
                                                                           {"shader", KindArg::Shader},
                                                                           {"datapack", KindArg::Datapack}};
const std::initializer_list<std::pair<std::string_view, SourceArg>> sources = {
    {"modrinth", SourceArg::Modrinth}, {"curseforge", SourceArg::Curseforge}, {"corvane", SourceArg::Corvane}};

template <std::size_t N>
bool one_of(std::string_view name, const std::array<std::string_view, N>& names) {
  for (auto n : names)
    if (n == name) return true;
  return false;
}

constexpr std::array<std::string_view, 17> instance_names = {
    "list",   "create",  "versions", "java",   "loader",   "rename", "delete", "icon",     "group",
    "select", "version", "export",   "launch", "shortcut", "import", "others", "copy-from"};
constexpr std::array<std::string_view, 5> servers_names = {"list", "create", "set-up", "run", "forget"};
constexpr std::array<std::string_view, 6> account_names = {"list",    "sign-in",  "refresh",
                                                           "session", "sign-out", "select"};
constexpr std::array<std::string_view, 8> data_names = {"status", "allow", "deny", "show",
                                                        "delete", "send",  "bug",  "benchmark"};
constexpr std::array<std::string_view, 5> modpack_names = {"list", "import", "port", "play", "remove"};
constexpr std::array<std::string_view, 7> worlds_names = {"list",          "backup",       "copy",           "delete",
                                                          "datapack-list", "datapack-add", "datapack-remove"};
constexpr std::array<std::string_view, 5> packs_names = {"list", "add", "on", "off", "remove"};
constexpr std::array<std::string_view, 2> screenshots_names = {"list", "delete"};
constexpr std::array<std::string_view, 3> multiplayer_names = {"list", "add", "remove"};
constexpr std::array<std::string_view, 2> java_names = {"list", "install"};
constexpr std::array<std::string_view, 3> rust_names = {"status", "install", "remove"};
constexpr std::array<std::string_view, 10> mods_names = {"list",       "search",        "check",  "install", "update",
                                                         "add-github", "update-github", "remove", "enable",  "disable"};

// The group's chosen subcommand, or the error for none.
std::expected<std::pair<std::string, const Matches*>, std::string> chosen(const Matches& group) {
  if (!group.sub) return std::unexpected(missing_subcommand);
  return std::pair<std::string, const Matches*>{group.sub_name, group.sub.get()};
}

template <class R, class V>
std::expected<R, std::string> wrap(std::expected<V, std::string> v) {
  if (!v) return std::unexpected(v.error());
  return R{std::move(*v)};
}

// A group's optional record: present only when its test accepts the subcommand's name.
template <class R>
std::expected<std::optional<R>, std::string> group_record(const Matches& m, bool (*has)(std::string_view),
                                                          std::expected<R, std::string> (*build)(const Matches&)) {
  if (!m.sub || !has(m.sub_name)) return std::optional<R>{};
  auto r = build(m);
  if (!r) return std::unexpected(r.error());
  return std::optional<R>(std::move(*r));
}

}  // namespace

bool instance_has_subcommand(std::string_view n) { return one_of(n, instance_names); }
bool servers_has_subcommand(std::string_view n) { return one_of(n, servers_names); }
bool account_has_subcommand(std::string_view n) { return one_of(n, account_names); }
bool data_has_subcommand(std::string_view n) { return one_of(n, data_names); }
bool modpack_has_subcommand(std::string_view n) { return one_of(n, modpack_names); }
bool worlds_has_subcommand(std::string_view n) { return one_of(n, worlds_names); }
bool packs_has_subcommand(std::string_view n) { return one_of(n, packs_names); }
bool screenshots_has_subcommand(std::string_view n) { return one_of(n, screenshots_names); }
bool multiplayer_has_subcommand(std::string_view n) { return one_of(n, multiplayer_names); }
bool java_has_subcommand(std::string_view n) { return one_of(n, java_names); }
bool rust_has_subcommand(std::string_view n) { return one_of(n, rust_names); }
bool mods_has_subcommand(std::string_view n) { return one_of(n, mods_names); }

std::expected<InstanceCommand, std::string> instance_from_matches(const Matches& group) {
  auto c = chosen(group);
  if (!c) return std::unexpected(c.error());
  const auto& [name, m] = *c;
  Reader r(*m);
  using I = InstanceCommand;
  auto out = [&](auto v) { return wrap<I>(r.done(std::move(v))); };
  if (name == "list") return out(I::List{});
  if (name == "create")
    return out(I::Create{r.text("name"), r.opt("copy"), r.opt("minecraft"), r.opt("loader"), r.opt("loader_version")});
  if (name == "versions") return out(I::Versions{r.flag("snapshots"), r.flag("old")});
  if (name == "java") {
    I::Java j;
    j.instance = r.text("instance");
    j.home = r.opt_path("home");
    j.auto_ = r.flag("auto");
    j.memory = r.opt_number<std::uint32_t>("memory");
    j.args = r.opt("args");
    j.window = r.opt("window");
    return out(std::move(j));
  }
  if (name == "loader") return out(I::Loader{r.text("instance"), r.text("loader"), r.opt("version"), r.flag("list")});
  if (name == "rename") return out(I::Rename{r.text("instance"), r.text("name")});
  if (name == "delete") return out(I::Delete{r.text("instance")});
  if (name == "icon") return out(I::Icon{r.text("instance"), r.text("icon")});
  if (name == "group") return out(I::Group{r.text("instance"), r.opt("group")});
  if (name == "select") return out(I::Select{r.text("instance")});
  if (name == "version") return out(I::Version{r.text("instance"), r.text("version")});
  if (name == "export") {
    I::Export e;
    e.instance = r.opt("instance");
    e.format = r.choice<ExportFormat>("format", {{"mrpack", ExportFormat::mrpack}, {"zip", ExportFormat::zip}});
    e.world = r.list("world");
    e.out = r.opt_path("out");
    return out(std::move(e));
  }
  if (name == "launch")
    return out(I::Launch{r.text("instance"), r.opt("pre_launch"), r.opt("wrapper"), r.opt("post_exit"), r.opt("env"),
                         r.opt("gamemode"), r.opt("mangohud"), r.opt("dedicated_gpu")});
  if (name == "shortcut") return out(I::Shortcut{r.opt("instance"), r.flag("remove")});
  if (name == "import") return out(I::Import{r.path("file"), r.opt("instance"), r.flag("java")});
  if (name == "others") return out(I::Others{r.opt_path("folder")});
  if (name == "copy-from")
    return out(I::CopyFrom{r.text("name"), r.opt_path("folder"), r.opt("new_name"), r.opt("minecraft")});
  return std::unexpected(unrecognized(name));
}

std::expected<ServersCommand, std::string> servers_from_matches(const Matches& group) {
  auto c = chosen(group);
  if (!c) return std::unexpected(c.error());
  const auto& [name, m] = *c;
  Reader r(*m);
  using S = ServersCommand;
  auto out = [&](auto v) { return wrap<S>(r.done(std::move(v))); };
  if (name == "list") return out(S::List{});
  if (name == "create") {
    S::Create s;
    s.name = r.text("name");
    s.seed = r.opt("seed");
    s.copy_world = r.opt_path("copy_world");
    s.mode = r.text("mode");
    s.difficulty = r.text("difficulty");
    s.max_players = r.number<std::uint32_t>("max_players");
    s.open = r.flag("open");
    s.offline = r.flag("offline");
    s.check_accounts = r.flag("check_accounts");
    s.players = r.list("players");
    s.version = r.opt("version");
    s.accept_eula = r.flag("accept_eula");
    return out(std::move(s));
  }
  if (name == "set-up") return out(S::SetUp{r.opt("version")});
  if (name == "run") return out(S::Run{r.text("server"), r.list("args")});
  if (name == "forget") return out(S::Forget{r.text("server")});
  return std::unexpected(unrecognized(name));
}

std::expected<AccountCommand, std::string> account_from_matches(const Matches& group) {
  auto c = chosen(group);
  if (!c) return std::unexpected(c.error());
  const auto& [name, m] = *c;
  Reader r(*m);
  using A = AccountCommand;
  auto out = [&](auto v) { return wrap<A>(r.done(std::move(v))); };
  if (name == "list") return out(A::List{});
  if (name == "sign-in") return out(A::SignIn{r.opt("target")});
  if (name == "refresh") return out(A::Refresh{r.text("who")});
  if (name == "session") return out(A::Session{r.text("who")});
  if (name == "sign-out") return out(A::SignOut{r.text("who")});
  if (name == "select") return out(A::Select{r.text("who")});
  return std::unexpected(unrecognized(name));
}

std::expected<DataCommand, std::string> data_from_matches(const Matches& group) {
  auto c = chosen(group);
  if (!c) return std::unexpected(c.error());
  const auto& [name, m] = *c;
  Reader r(*m);
  using D = DataCommand;
  auto out = [&](auto v) { return wrap<D>(r.done(std::move(v))); };
  auto kinds_of = [&] {
    auto k = r.list("kinds");
    if (k.empty()) r.text("kinds");  // reports the missing list
    return k;
  };
  if (name == "status") return out(D::Status{});
  if (name == "allow") return out(D::Allow{kinds_of()});
  if (name == "deny") return out(D::Deny{kinds_of()});
  if (name == "show") return out(D::Show{});
  if (name == "delete") return out(D::Delete{});
  if (name == "send") return out(D::Send{});
  if (name == "bug") return out(D::Bug{r.text("text"), r.flag("log"), r.flag("yes")});
  if (name == "benchmark") return out(D::Benchmark{r.path("file"), r.flag("yes")});
  return std::unexpected(unrecognized(name));
}

std::expected<ModpackCommand, std::string> modpack_from_matches(const Matches& group) {
  auto c = chosen(group);
  if (!c) return std::unexpected(c.error());
  const auto& [name, m] = *c;
  Reader r(*m);
  using P = ModpackCommand;
  auto out = [&](auto v) { return wrap<P>(r.done(std::move(v))); };
  if (name == "list") return out(P::List{});
  if (name == "import") return out(P::Import{r.path("path")});
  if (name == "port") return out(P::Port{r.text("pack"), r.opt_path("from"), r.opt("version")});
  if (name == "play") return out(P::Play{r.text("pack"), r.flag("allow_jar_downloads"), r.opt("version")});
  if (name == "remove") return out(P::Remove{r.text("pack")});
  return std::unexpected(unrecognized(name));
}

std::expected<WorldsCommand, std::string> worlds_from_matches(const Matches& group) {
  auto c = chosen(group);
  if (!c) return std::unexpected(c.error());
  const auto& [name, m] = *c;
  Reader r(*m);
  using W = WorldsCommand;
  auto out = [&](auto v) { return wrap<W>(r.done(std::move(v))); };
  if (name == "list") return out(W::List{r.opt("instance")});
  if (name == "backup") return out(W::Backup{r.text("world"), r.opt("instance")});
  if (name == "copy") return out(W::Copy{r.text("world"), r.opt("instance")});
  if (name == "delete") return out(W::Delete{r.text("world"), r.opt("instance")});
  if (name == "datapack-list") return out(W::DatapackList{r.text("world"), r.opt("instance")});
  if (name == "datapack-add") return out(W::DatapackAdd{r.text("world"), r.path("file"), r.opt("instance")});
  if (name == "datapack-remove") return out(W::DatapackRemove{r.text("world"), r.text("pack"), r.opt("instance")});
  return std::unexpected(unrecognized(name));
}

std::expected<PacksCommand, std::string> packs_from_matches(const Matches& group) {
  auto c = chosen(group);
  if (!c) return std::unexpected(c.error());
  const auto& [name, m] = *c;
  Reader r(*m);
  using P = PacksCommand;
  auto out = [&](auto v) { return wrap<P>(r.done(std::move(v))); };
  if (name == "list") return out(P::List{r.opt_choice<PackKindArg>("kind", pack_kinds), r.opt("instance")});
  if (name == "add") return out(P::Add{r.path("file"), r.opt("instance")});
  if (name == "on") return out(P::On{r.text("pack"), r.choice<PackKindArg>("kind", pack_kinds), r.opt("instance")});
  if (name == "off") return out(P::Off{r.text("pack"), r.choice<PackKindArg>("kind", pack_kinds), r.opt("instance")});
  if (name == "remove")
    return out(P::Remove{r.text("pack"), r.choice<PackKindArg>("kind", pack_kinds), r.opt("instance")});
  return std::unexpected(unrecognized(name));
}

std::expected<ScreenshotsCommand, std::string> screenshots_from_matches(const Matches& group) {
  auto c = chosen(group);
  if (!c) return std::unexpected(c.error());
  const auto& [name, m] = *c;
  Reader r(*m);
  using S = ScreenshotsCommand;
  auto out = [&](auto v) { return wrap<S>(r.done(std::move(v))); };
  if (name == "list") return out(S::List{r.opt("instance")});
  if (name == "delete") return out(S::Delete{r.text("screenshot"), r.opt("instance")});
  return std::unexpected(unrecognized(name));
}

std::expected<MultiplayerCommand, std::string> multiplayer_from_matches(const Matches& group) {
  auto c = chosen(group);
  if (!c) return std::unexpected(c.error());
  const auto& [name, m] = *c;
  Reader r(*m);
  using M = MultiplayerCommand;
  auto out = [&](auto v) { return wrap<M>(r.done(std::move(v))); };
  if (name == "list") return out(M::List{r.opt("instance")});
  if (name == "add") return out(M::Add{r.text("address"), r.opt("name"), r.opt("instance")});
  if (name == "remove") return out(M::Remove{r.text("server"), r.opt("instance")});
  return std::unexpected(unrecognized(name));
}

std::expected<JavaCommand, std::string> java_from_arg_matches(const Matches& group) {
  auto c = chosen(group);
  if (!c) return std::unexpected(c.error());
  const auto& [name, m] = *c;
  Reader r(*m);
  using J = JavaCommand;
  auto out = [&](auto v) { return wrap<J>(r.done(std::move(v))); };
  if (name == "list") return out(J::List{});
  if (name == "install") return out(J::Install{r.text("java")});
  return std::unexpected(unrecognized(name));
}

std::expected<RustCommand, std::string> rust_from_arg_matches(const Matches& group) {
  auto c = chosen(group);
  if (!c) return std::unexpected(c.error());
  const auto& name = c->first;
  if (name == "status") return RustCommand{RustCommand::Status{}};
  if (name == "install") return RustCommand{RustCommand::Install{}};
  if (name == "remove") return RustCommand{RustCommand::Remove{}};
  return std::unexpected(unrecognized(name));
}

std::expected<ModsCommand, std::string> mods_from_arg_matches(const Matches& group) {
  auto c = chosen(group);
  if (!c) return std::unexpected(c.error());
  const auto& [name, m] = *c;
  Reader r(*m);
  using M = ModsCommand;
  auto out = [&](auto v) { return wrap<M>(r.done(std::move(v))); };
  if (name == "list") return out(M::List{r.opt("instance")});
  if (name == "search") {
    M::Search s;
    s.text = r.list("text");
    s.kind = r.choice<KindArg>("kind", kinds);
    s.everything = r.flag("everything");
    s.source = r.choice<SourceArg>("source", sources);
    s.instance = r.opt("instance");
    return out(std::move(s));
  }
  if (name == "check")
    return out(M::Check{r.text("project"), r.flag("everything"), r.choice<SourceArg>("source", sources)});
  if (name == "install") {
    M::Install i;
    i.project = r.text("project");
    i.world = r.opt("world");
    i.instance = r.opt("instance");
    i.everything = r.flag("everything");
    i.source = r.choice<SourceArg>("source", sources);
    return out(std::move(i));
  }
  if (name == "update") return out(M::Update{r.opt("project"), r.flag("check"), r.opt("instance")});
  if (name == "add-github")
    return out(
        M::AddGithub{r.text("url"), r.opt("mod_id"), r.flag("all"), r.opt("instance"), r.flag("trust_native_code")});
  if (name == "update-github")
    return out(M::UpdateGithub{r.opt("id"), r.flag("check"), r.opt("instance"), r.flag("trust_native_code")});
  if (name == "remove") return out(M::Remove{r.text("project"), r.opt("instance")});
  if (name == "enable") return out(M::Enable{r.text("project"), r.opt("instance")});
  if (name == "disable") return out(M::Disable{r.text("project"), r.opt("instance")});
  return std::unexpected(unrecognized(name));
}

MapResult from_arg_matches(const Matches& root) {
  if (!root.sub) return std::unexpected(missing_subcommand);
  const std::string& name = root.sub_name;
  const Matches& m = *root.sub;
  Reader r(m);
  using C = CliCommand;
  auto out = [&](auto v) -> MapResult {
    auto done = r.done(std::move(v));
    if (!done) return std::unexpected(done.error());
    return C{std::move(*done)};
  };
  auto group = [&]<class G, class R>(std::expected<std::optional<R>, std::string> rec) -> MapResult {
    if (!rec) return std::unexpected(rec.error());
    return C{G{std::move(*rec)}};
  };
  if (name == "completions") return out(C::Completions{r.text("shell")});
  if (name == "versions") return out(C::Versions{r.flag("installed")});
  if (name == "install") return out(C::Install{r.text("tag")});
  if (name == "mirror-catalog") return out(C::MirrorCatalog{r.opt_path("verify"), r.number<std::uint64_t>("above")});
  if (name == "developer-install")
    return out(C::DeveloperInstall{r.path("checkout"), r.path("program"), r.flag("trust_unsigned")});
  if (name == "remove") return out(C::Remove{r.text("tag")});
  if (name == "import-build") return out(C::ImportBuild{r.path("path"), r.opt("version"), r.flag("trust_unsigned")});
  if (name == "prepare") return out(C::Prepare{r.opt_path("minecraft"), r.flag("download"), r.opt("version")});
  if (name == "play") {
    C::Play p;
    p.allow_jar_downloads = r.flag("allow_jar_downloads");
    p.version = r.opt("version");
    p.instance = r.opt("instance");
    p.world = r.opt("world");
    p.creative = r.flag("creative");
    p.join = r.opt("join");
    p.server = r.opt("server");
    p.arg = r.list("arg");
    p.account = r.opt("account");
    return out(std::move(p));
  }
  if (name == "server")
    return out(C::Server{r.flag("allow_jar_downloads"), r.opt_path("dir"), r.opt("version"), r.flag("accept_eula")});
  if (name == "storage")
    return out(C::Storage{r.opt_choice<ClearTarget>("clear", {{"build-files", ClearTarget::build_files},
                                                              {"prebuilt-games", ClearTarget::prebuilt_games},
                                                              {"spare-game-builds", ClearTarget::spare_game_builds},
                                                              {"rust-compiler", ClearTarget::rust_compiler},
                                                              {"other-caches", ClearTarget::other_caches},
                                                              {"all", ClearTarget::all}})});
  if (name == "native-lock") return out(C::NativeLock{r.path("folder"), r.flag("update_lock")});
  if (name == "native-build") {
    C::NativeBuild b;
    b.sync_internals = r.flag("sync_internals");
    b.catalog = r.flag("catalog");
    b.catalog_output = r.opt_path("catalog_output");
    b.folder = r.opt_path("folder");
    b.server_output = r.opt_path("server_output");
    b.allow_jar_downloads = r.flag("allow_jar_downloads");
    b.instance = r.opt("instance");
    b.version = r.opt("version");
    b.update = r.flag("update");
    b.trust_native_code = r.flag("trust_native_code");
    b.profile = r.opt_choice<ProfileArg>("profile", {{"optimized", ProfileArg::Optimized}});
    b.mixins_from_source = r.flag("mixins_from_source");
    b.back_up_worlds = r.flag("back_up_worlds");
    return out(std::move(b));
  }
  if (name == "notes") return out(C::Notes{r.opt("tag")});
  if (name == "links") return out(C::Links{});
  if (name == "account")
    return group.operator()<C::Account>(group_record(m, account_has_subcommand, account_from_matches));
  if (name == "settings") return out(C::Settings{r.opt("key"), r.opt("value")});
  if (name == "game-args") return out(C::GameArgs{r.opt("args")});
  if (name == "share-log") return out(C::ShareLog{r.opt("instance")});
  if (name == "unshare-log") return out(C::UnshareLog{r.text("shared")});
  if (name == "logs") return out(C::Logs{r.number<std::uint64_t>("lines"), r.flag("crash")});
  if (name == "update") return out(C::Update{r.flag("check")});
  if (name == "desktop-entry") return out(C::DesktopEntry{r.flag("remove")});
  if (name == "bug-report") return out(C::BugReport{r.text("text"), r.flag("log")});
  if (name == "data") return group.operator()<C::Data>(group_record(m, data_has_subcommand, data_from_matches));
  if (name == "instance")
    return group.operator()<C::Instance>(group_record(m, instance_has_subcommand, instance_from_matches));
  if (name == "worlds") return group.operator()<C::Worlds>(group_record(m, worlds_has_subcommand, worlds_from_matches));
  if (name == "packs") return group.operator()<C::Packs>(group_record(m, packs_has_subcommand, packs_from_matches));
  if (name == "java") return group.operator()<C::Java>(group_record(m, java_has_subcommand, java_from_arg_matches));
  if (name == "screenshots")
    return group.operator()<C::Screenshots>(group_record(m, screenshots_has_subcommand, screenshots_from_matches));
  if (name == "multiplayer")
    return group.operator()<C::Multiplayer>(group_record(m, multiplayer_has_subcommand, multiplayer_from_matches));
  if (name == "modpack")
    return group.operator()<C::Modpack>(group_record(m, modpack_has_subcommand, modpack_from_matches));
  if (name == "mods") return group.operator()<C::Mods>(group_record(m, mods_has_subcommand, mods_from_arg_matches));
  if (name == "rust") return group.operator()<C::Rust>(group_record(m, rust_has_subcommand, rust_from_arg_matches));
  if (name == "servers")
    return group.operator()<C::Servers>(group_record(m, servers_has_subcommand, servers_from_matches));
  if (name == "mcp") return out(C::Mcp{});
  if (name == "agent-config") return out(C::AgentConfig{r.opt("client"), r.flag("test")});
  if (name == "no-ai") return out(C::NoAi{r.opt("state")});
  if (name == "benchmark") return out(C::Benchmark{r.number<std::uint64_t>("repeats")});
  return std::unexpected(unrecognized(name));
}

std::string_view command_name(const CliCommand& command) {
  static_assert(std::variant_size_v<decltype(command.value)> == command_names.size());
  return command_names[command.value.index()];
}

}  // namespace corvane::cli
