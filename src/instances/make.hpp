#pragma once

// Making, copying and deleting instances. A new instance is a folder under
// <game home>/instances (its name is the key) and a record in instances.json. The folder is
// filled in a staging folder before the store lock is taken, so a large copy never holds
// up other changes of the records; the lock is held only to pick the name and register.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "instances/store.hpp"

namespace corvane::instances {

// What the store holds now: the records, the instance folders and the assembled list (no
// record is pruned). Read under the store lock by whoever writes afterwards.
struct StoreView {
  Store store;
  std::vector<std::string> folders;
  std::vector<Instance> list;
};
std::expected<StoreView, std::string> read_store_view(const std::filesystem::path& game_home,
                                                      const std::filesystem::path& launcher_home);

// "There is already an instance called {name}. Choose another name."
std::string duplicate_name_message(std::string_view name);
// The same with " (`--as NAME`)" for the command line.
std::string duplicate_name_hint(std::string_view name);

// The folder name of a display name: the ASCII letters and digits of each piece between
// other characters, lower-cased and joined with "-"; "pack" when nothing is left.
std::string folder_name_of(std::string_view display_name);

// The first free candidate from `counter` on: the name itself (counter 1), then "name-2",
// "name-3", ... A candidate is free when it is not "corvane" and nothing, not even a
// dangling link, is at <game home>/instances/<candidate>. The counter is advanced.
std::string free_folder_name(std::uint32_t& counter, const std::filesystem::path& game_home,
                             std::string_view folder_name);

// Copies an instance's game folder into `target` (created), leaving out the launcher's own
// entries at the top level (logs, ports, sessions, instances, mod-browser, corvane-packs,
// crash-reports, .corvane-cache, server-terrain, the identity marker). Links are copied as
// links, never followed. The first error ends the copy.
std::expected<void, std::string> copy_instance_folder(const std::filesystem::path& source,
                                                      const std::filesystem::path& target);

// What the new-instance form chose for the Corvane client build.
struct VersionChoice {
  std::optional<std::string> tag;
  std::optional<std::string> current;
  std::optional<Channel> channel;
};
// Checks the chosen tag is still installed, then sets `version` and `channel`.
std::expected<void, std::string> apply_version_choice(Meta& record, const VersionChoice& choice);

struct MakeRequest {
  std::string name;
  std::optional<Instance> copy_of;
  std::optional<std::string> minecraft;  // a new Java instance of this version
  std::optional<VersionChoice> version;  // the form's build choice
};

std::expected<Instance, std::string> make_instance_in(const std::filesystem::path& game_home,
                                                      const std::filesystem::path& launcher_home,
                                                      const MakeRequest& request);
std::expected<Instance, std::string> make_instance(const std::filesystem::path& game_home,
                                                   const std::filesystem::path& launcher_home, std::string_view name,
                                                   const std::optional<Instance>& copy_of,
                                                   const std::optional<std::string>& minecraft);
// In the data homes: a new empty (or Java) instance, a copy of a named one, and the form's.
std::expected<Instance, std::string> add_instance(std::string_view name, const std::optional<std::string>& minecraft);
std::expected<Instance, std::string> copy_instance(std::string_view name, const std::optional<std::string>& copy_of);
std::expected<Instance, std::string> make_instance_from_form(std::string_view name,
                                                             const std::optional<std::string>& copy_of,
                                                             const VersionChoice& version);

// A deleted instance, and whether clearing the selection that named it was saved.
struct Deleted {
  Instance instance;
  std::expected<void, std::string> selection_saved;
};

// Finds the instance by exact key or display name, refuses the game home's own and one a
// running game holds, moves its folder (a pack's folder for a pack) to the trash, removes
// its record and clears the selection when it named the instance.
std::expected<Deleted, std::string> delete_instance_in(const std::filesystem::path& game_home,
                                                       const std::filesystem::path& launcher_home,
                                                       std::string_view name);
std::expected<Deleted, std::string> delete_instance(std::string_view name);
// delete_instance; a failure to save the cleared selection is the error.
std::expected<Instance, std::string> delete_and_report(std::string_view name);

}  // namespace corvane::instances
