#pragma once

// Which Corvane client build an instance plays: its pin (`version`) when it has one, else
// what its channel picks among the installed builds. Java instances play no build. Also
// the pin changes under the store lock, the builds in use, and the one-time pinning that
// keeps every instance on the build it played before instances had builds of their own.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "backend/settings_file.hpp"
#include "instances/identity.hpp"
#include "instances/store.hpp"

namespace corvane::instances {

// The channel's pick among the installed tags (nightly unless the channel is stable).
std::optional<std::string> channel_pick(Channel channel, const std::vector<std::string>& installed,
                                        const std::optional<std::string>& selected);

// The tag when it is installed, else "{tag} is not installed."; without a tag the nightly
// pick with the selected tag, else the "No version is installed yet." answer.
std::expected<std::string, std::string> choose_installed_version(const std::optional<std::string>& tag,
                                                                 const std::vector<std::string>& installed,
                                                                 const std::optional<std::string>& selected);

// The tag to play: the explicit one when installed, else the pin when installed, else the
// channel's pick. Java instances are refused.
std::expected<std::string, std::string> installed_version_for_in(const Instance& instance,
                                                                 const std::optional<std::string>& tag,
                                                                 const std::vector<std::string>& installed,
                                                                 const std::optional<std::string>& selected);
std::expected<std::string, std::string> installed_version_for(const Instance& instance,
                                                              const std::optional<std::string>& tag);

// For labels: none for a Java instance or a pin that is not installed.
std::optional<std::string> effective_version(const Instance& instance, const std::vector<std::string>& installed,
                                             const std::optional<std::string>& selected);
// The pin of a non-Java instance when it is not installed.
std::optional<std::string> pinned_version_missing(const Instance& instance, const std::vector<std::string>& installed);

// Nothing when no tag is chosen or it is the current one; else "{version} is no longer on
// this computer." when the launcher home no longer has it.
std::expected<void, std::string> check_version_present(const std::optional<std::string>& tag,
                                                       const std::optional<std::string>& current);

// Pins the instance of `key` (the selection when none) to `tag` under the store lock; a pin
// equal to the channel's pick is stored as no pin. With an identity the instance must still
// hold it. True when the instance was found (and matched).
std::expected<bool, std::string> set_version_in(const std::filesystem::path& game_home,
                                                const std::filesystem::path& launcher_home,
                                                const std::optional<std::string>& key,
                                                const std::optional<InstanceId>& identity, const std::string& tag);
std::expected<bool, std::string> set_version(const std::optional<std::string>& key,
                                             const std::optional<InstanceId>& identity, const std::string& tag);
std::expected<void, std::string> set_version_of(const std::string& key, const std::string& tag);
std::expected<void, std::string> set_selected_version(const std::string& tag);
std::expected<bool, std::string> set_version_if_same(const IdentityRef& instance, const std::string& tag);

// Pins (or, without a tag, unpins) the named instance, for the command line.
std::expected<Instance, std::string> set_version_by_name_in(const std::filesystem::path& game_home,
                                                            const std::filesystem::path& launcher_home,
                                                            std::string_view name,
                                                            const std::optional<std::string>& tag);
std::expected<Instance, std::string> set_version_by_name(std::string_view name, const std::optional<std::string>& tag);

// (tag, label) of every build an instance plays, in list order; the settings' old
// selection while instances are not yet pinned.
using BuildUse = std::pair<std::string, std::string>;
std::vector<BuildUse> uses_of(const std::vector<Instance>& list, const std::vector<std::string>& installed,
                              const Settings& settings);
std::expected<std::vector<BuildUse>, std::string> versions_in_use(const std::vector<std::string>& installed,
                                                                  const Settings& settings);
std::expected<std::optional<std::string>, std::string> version_user(const std::vector<std::string>& installed,
                                                                    std::string_view tag);

// The complete list of the game home joined with `store`; a listing's error is the result.
std::expected<std::vector<Instance>, std::string> all_instances(const std::filesystem::path& game_home,
                                                                const Store& store);

// The newest plain release above the floor, else (when `selected` is missing or an old
// plain release) the newest nightly, else `selected`.
std::optional<std::string> stable_pick(const std::vector<std::string>& installed,
                                       const std::optional<std::string>& selected);

// Once: pins every unpinned Corvane instance whose build would change to the one it played
// before, then makes the settings follow the newest build. The caller holds the store lock
// and saves the settings on success; a failure changes neither file.
std::expected<void, std::string> pin_instance_versions(const std::filesystem::path& game_home,
                                                       const std::filesystem::path& launcher_home,
                                                       const std::vector<std::string>& installed, Settings& settings);
// At start: the settings, the store lock, the installed builds, the pinning, the save.
std::expected<void, std::string> bootstrap();

}  // namespace corvane::instances
