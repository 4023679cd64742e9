#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace corvane::ui {

// Where icon files come from ("icons/glass/x.svg"): the program's own store, or a test folder.
using AssetLoader = std::function<std::optional<std::string>(std::string_view path)>;
void set_asset_loader(AssetLoader loader);
std::optional<std::string> load_asset(std::string_view path);

}  // namespace corvane::ui
