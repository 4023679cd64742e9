# The program's areas: each folder src/<area> builds into the static library corvane_<area>,
# which links the areas and libraries its entry names and nothing else.
#
#   corvane_area(<area> [USES <area>...] [LIBS <lib>...] [TEST_USES <area>...])
#
# USES       the areas the area's code includes (their headers, as "<area>/x.hpp")
# LIBS       libraries from libs/ besides base (every area has base and platform)
# TEST_USES  further areas only the area's tests include
#
# The entries run from the lowest layer to the highest; a lower layer never uses a higher one.
# Every build checks the includes against this table (cmake/check-area-includes.cmake), and
# configuring fails on a cycle or on a folder without an entry.

# Foundations: no other area.
corvane_area(i18n)
corvane_area(themes)
corvane_area(http)
corvane_area(perf)
corvane_area(port_pack)
corvane_area(native_manifest)
corvane_area(storage)
corvane_area(native_api)
corvane_area(invite USES i18n)
corvane_area(cosmetics)

# The launcher's core: data folders, settings, paths, endpoints, release tags, self-update.
corvane_area(backend USES i18n themes)
corvane_area(launch USES backend i18n invite)

# Services: downloads, mirrors, release lists, leases.
corvane_area(release_mirror USES backend i18n)
corvane_area(nightly USES backend i18n release_mirror)
corvane_area(downloads USES backend http port_pack release_mirror)
corvane_area(mirror_catalog USES backend downloads nightly release_mirror)
corvane_area(telemetry USES backend http)
corvane_area(github USES backend downloads mirror_catalog nightly release_mirror)
corvane_area(mod_package USES launch)
corvane_area(run_leases USES backend i18n launch mod_package)
corvane_area(profile_heads USES downloads)

# Domains: game files, versions, runtimes, folders, guards.
corvane_area(sources USES backend)
corvane_area(catalogue USES backend downloads i18n mirror_catalog mod_package)
corvane_area(mojang USES backend downloads sources)
corvane_area(java_runtimes USES backend downloads mojang)
corvane_area(loaders USES backend downloads sources mojang)
corvane_area(minecraft_versions USES backend downloads mojang)
corvane_area(native_mods USES backend i18n run_leases)
corvane_area(cache_cleanup USES native_mods run_leases)
corvane_area(guarded_remove USES backend native_mods run_leases)
corvane_area(releases USES backend downloads github guarded_remove i18n mirror_catalog nightly release_mirror run_leases sources
             LIBS core)
corvane_area(import_folders USES backend)
corvane_area(server_runtime USES backend)
corvane_area(windows_runtime USES backend launch run_leases)
corvane_area(relocation USES backend i18n)
corvane_area(shortcut USES backend)
corvane_area(windows_registration USES backend shortcut)
corvane_area(window USES backend)
corvane_area(worlds LIBS core)
corvane_area(screenshots_page USES storage)
corvane_area(instances USES backend catalogue i18n java_runtimes launch loaders minecraft_versions mojang port_pack
             releases run_leases
             storage
             LIBS core)
# The account code prepares the Corvane client's start from an instance's installed version.
corvane_area(account USES backend downloads i18n instances launch releases)
corvane_area(game_log USES account backend downloads)
corvane_area(java_launch USES account backend downloads instances java_runtimes launch loaders minecraft_versions mojang
             run_leases sources windows_runtime)
corvane_area(import USES backend import_folders instances loaders minecraft_versions port_pack sources)
corvane_area(storage_inventory USES backend guarded_remove i18n instances native_mods run_leases)
corvane_area(packs USES backend i18n run_leases storage)
corvane_area(multiplayer LIBS core)

# Front ends: the command line, then the start-up road that picks a mode.
corvane_area(cli USES account backend downloads game_log i18n import instances java_launch java_runtimes launch loaders
             minecraft_versions mirror_catalog mojang multiplayer packs perf port_pack releases run_leases
             screenshots_page shortcut storage storage_inventory themes worlds
             LIBS core)
corvane_area(startup USES backend cli downloads i18n native_mods perf relocation storage_inventory window
             windows_registration)
