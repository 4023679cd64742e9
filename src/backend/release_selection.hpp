#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::release_selection {

// The build to run among the installed tags. Preferring nightly builds: the newest nightly,
// else the selected tag when it is installed, else the first tag. Otherwise: the newest stable
// release, else the newest nightly, else the first tag. None for an empty list.
std::optional<std::string> pick_installed_build(bool prefer_nightly, const std::vector<std::string>& installed,
                                                const std::optional<std::string>& selected);

// What the installer was asked to do with the build besides installing it.
struct InstallOptions {
  bool select = false;  // the player asked to run this build from now on
};

enum class AfterInstall { keep, select, select_and_follow };

// Whether a newly installed build becomes the selection. A selection that follows the newest
// build moves on to a newer nightly and keeps following; a build the player asked for is
// selected (and no longer followed); anything else keeps the selection.
AfterInstall selection_after_install(const std::optional<std::string>& selected,
                                     const std::optional<std::string>& following, std::string_view installed,
                                     const InstallOptions& options);

}  // namespace corvane::release_selection
