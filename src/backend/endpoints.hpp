#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace corvane::endpoints {

// A remote service's address: the real one by default, replaced by an environment variable
// (tests point these at servers on 127.0.0.1). Every service address of the program is
// declared here and listed in the README.
struct Endpoint {
  std::string_view variable;
  std::string_view default_url;
};

// The address in force, without a trailing slash.
std::string url(const Endpoint& endpoint);

// The variable's value exactly as it stands when it is set (also when empty), else the default.
std::string value_as_set(const Endpoint& endpoint);

// GitHub and the maker's mirrors. The maker's organisation and repositories hang under the
// GitHub site and API root (see release_mirror/maker.hpp).
inline constexpr Endpoint github_api{"CORVANE_GITHUB_API_URL", "https://api.github.com"};
inline constexpr Endpoint github_site{"CORVANE_GITHUB_SITE_URL", "https://github.com"};
// GitHub's raw-file host: files of a repository's branch (the links record).
inline constexpr Endpoint github_raw{"CORVANE_GITHUB_RAW_URL", "https://raw.githubusercontent.com"};
// Set to the empty text: no GitHub mirror is asked.
inline constexpr Endpoint github_mirror{"CORVANE_GITHUB_MIRROR", "https://services.corvane.dev/github/public"};
// Set to the empty text (or white space): the download mirror is turned off.
inline constexpr Endpoint release_mirror{"CORVANE_RELEASE_MIRROR", "https://download.corvane.dev"};
// The folder of the maker's mods site on its pages host.
// The download mirror's base: CORVANE_RELEASE_MIRROR when set, else the built-in address;
// trimmed, trailing slashes removed; none (the mirror is turned off) when nothing is left.
std::optional<std::string> release_mirror_override();
inline constexpr Endpoint mods_pages{"CORVANE_MODS_PAGES_URL", "https://corvane.github.io/corvane-mods"};

// The log-paste service that `share-log` uploads to; its API lies below this address, which
// is used exactly as set.
inline constexpr Endpoint paste{"CORVANE_LAUNCHER_PASTE_URL", "https://api.mclo.gs/1"};

// Mojang: the version list and version files, the Java runtime index, the asset objects.
inline constexpr Endpoint mojang_meta{"CORVANE_MOJANG_META_URL", "https://piston-meta.mojang.com"};
inline constexpr Endpoint mojang_launcher_meta{"CORVANE_MOJANG_LAUNCHER_META_URL", "https://launchermeta.mojang.com"};
inline constexpr Endpoint mojang_resources{"CORVANE_MOJANG_RESOURCES_URL", "https://resources.download.minecraft.net"};

// The Microsoft sign-in chain: the identity platform's consumer OAuth base (its "/devicecode"
// and "/token" follow), Xbox Live user authentication, XSTS, the game services, and Mojang's
// session server.
inline constexpr Endpoint msa_microsoft{"CORVANE_MSA_MICROSOFT_ENDPOINT",
                                       "https://login.microsoftonline.com/consumers/oauth2/v2.0"};
inline constexpr Endpoint xbox_user_auth{"CORVANE_XBOX_USER_AUTH_URL", "https://user.auth.xboxlive.com/user/authenticate"};
inline constexpr Endpoint xbox_xsts{"CORVANE_XBOX_XSTS_URL", "https://xsts.auth.xboxlive.com/xsts/authorize"};
inline constexpr Endpoint minecraft_services{"CORVANE_MINECRAFT_SERVICES_URL", "https://api.minecraftservices.com"};
inline constexpr Endpoint mojang_session{"CORVANE_MOJANG_SESSION_URL", "https://sessionserver.mojang.com"};
// Mod loaders: the Fabric and Quilt metadata services (their API paths /v2 and /v3 are added by
// the loader code), the Forge and NeoForge Maven repositories (NeoForge's releases root is
// "/releases" below it) and Maven Central (its repository is "/maven2/" below it).
inline constexpr Endpoint fabric_meta{"CORVANE_FABRIC_META_URL", "https://meta.fabricmc.net"};
inline constexpr Endpoint quilt_meta{"CORVANE_QUILT_META_URL", "https://meta.quiltmc.org"};
inline constexpr Endpoint forge_maven{"CORVANE_FORGE_MAVEN_URL", "https://maven.minecraftforge.net"};
inline constexpr Endpoint neoforge_maven{"CORVANE_NEOFORGE_MAVEN_URL", "https://maven.neoforged.net"};
inline constexpr Endpoint maven_central{"CORVANE_MAVEN_CENTRAL_URL", "https://repo1.maven.org"};

// Modrinth's web site, for page links only (the catalogue's data-pack pages).
inline constexpr Endpoint modrinth_site{"CORVANE_MODRINTH_SITE_URL", "https://modrinth.com"};

// The mod registry's catalogue index: an https:// address, or any other text as a file on
// disk (a maker's test index). Set to the empty text, the built-in address is used.
inline constexpr Endpoint mod_index{"CORVANE_MOD_INDEX", "https://corvane.github.io/corvane-mods/index.json"};

// The telemetry collector ("/v1/batch" below it); "0", "off" or "none" turn sending off
// (read by telemetry::endpoint with those rules). The default is a placeholder of this build.
inline constexpr Endpoint telemetry{"CORVANE_TELEMETRY_URL", "https://telemetry.corvane.dev"};

}  // namespace corvane::endpoints
