#include "mod_package/index.hpp"

#include "corvane/base/json_record.hpp"

namespace corvane::json {

namespace {
constexpr UnitNames<index::Side, 3> side_names{
    {{{index::Side::client, "client"}, {index::Side::both, "both"}, {index::Side::server, "server"}}}};
}  // namespace

template <>
struct Codec<index::Side> {
  static std::expected<index::Side, std::string> decode(const Json& j) { return side_names.read(j); }
  static OrderedJson encode(const index::Side& v) { return std::string(side_names.name(v)); }
};

template <>
struct RecordOf<index::File> {
  static const Record<index::File>& get() {
    using T = index::File;
    static const auto record = Record<T>({.name = "File"})
                                   .required("name", &T::name)
                                   .required("url", &T::url)
                                   .required("size", &T::size)
                                   .required("sha256", &T::sha256)
                                   .field("signature", &T::signature);
    return record;
  }
};

template <>
struct RecordOf<index::Requirement> {
  static const Record<index::Requirement>& get() {
    using T = index::Requirement;
    static const auto record = Record<T>({.name = "Requirement"})
                                   .required("id", &T::id)
                                   .required("version", &T::version)
                                   .required("sha256", &T::sha256);
    return record;
  }
};

template <>
struct RecordOf<index::NativeBinary> {
  static const Record<index::NativeBinary>& get() {
    using T = index::NativeBinary;
    // The one record of the document that refuses keys it does not define.
    static const auto record = Record<T>({.unknown = Unknown::refuse, .name = "NativeBinary"})
                                   .required("build", &T::build)
                                   .required("target", &T::target)
                                   .required("file", &T::file);
    return record;
  }
};

template <>
struct RecordOf<index::Version> {
  static const Record<index::Version>& get() {
    using T = index::Version;
    static const auto record = Record<T>({.name = "Version"})
                                   .required("version", &T::version)
                                   .field("published", &T::published)
                                   .field("changelog", &T::changelog)
                                   .required("api", &T::api)
                                   .field("side", &T::side)
                                   .field("capabilities", &T::capabilities)
                                   .required("game", &T::game)
                                   .field("requires", &T::requires_)
                                   .field("native_binaries", &T::native_binaries)
                                   .required("file", &T::file);
    return record;
  }
};

template <>
struct RecordOf<index::Project> {
  static const Record<index::Project>& get() {
    using T = index::Project;
    static const auto record = Record<T>({.name = "Project"})
                                   .required("id", &T::id)
                                   .required("kind", &T::kind)
                                   .required("name", &T::name)
                                   .required("summary", &T::summary)
                                   .field("description", &T::description)
                                   .field("authors", &T::authors)
                                   .field("owners", &T::owners)
                                   .required("license", &T::license)
                                   .required("source", &T::source)
                                   .field("icon", &T::icon)
                                   .field("categories", &T::categories)
                                   .field("tags", &T::tags)
                                   .field("screenshots", &T::screenshots)
                                   .field("key", &T::key)
                                   .required("versions", &T::versions)
                                   .field("downloads", &T::downloads)
                                   .field("stars", &T::stars);
    return record;
  }
};

template <>
struct RecordOf<index::Revoked> {
  static const Record<index::Revoked>& get() {
    using T = index::Revoked;
    static const auto record = Record<T>({.name = "Revoked"})
                                   .required("id", &T::id)
                                   .field("sha256", &T::sha256)
                                   .required("reason", &T::reason)
                                   .field("date", &T::date);
    return record;
  }
};

template <>
struct RecordOf<index::Index> {
  static const Record<index::Index>& get() {
    using T = index::Index;
    static const auto record = Record<T>({.name = "Index"})
                                   .required("schema", &T::schema)
                                   .field("generated", &T::generated)
                                   .field("projects", &T::projects)
                                   .field("revoked", &T::revoked);
    return record;
  }
};

}  // namespace corvane::json

namespace corvane::index {

namespace {

struct Head {
  std::uint32_t schema = 0;
};

}  // namespace

}  // namespace corvane::index

template <>
struct corvane::json::RecordOf<corvane::index::Head> {
  static const Record<corvane::index::Head>& get() {
    static const auto record =
        Record<corvane::index::Head>({.name = "Head"}).required("schema", &corvane::index::Head::schema);
    return record;
  }
};

namespace corvane::index {

std::expected<std::uint32_t, std::string> read_head(std::string_view bytes) {
  auto head = json::RecordOf<Head>::get().parse_strict(bytes);
  if (!head) return std::unexpected(head.error());
  return head->schema;
}

std::expected<Index, std::string> read_index(std::string_view bytes) {
  return json::RecordOf<Index>::get().parse_strict(bytes);
}

}  // namespace corvane::index
