#include <corvane/ui/assets.hpp>

#include <fstream>
#include <mutex>
#include <sstream>

namespace corvane::ui {
namespace {

std::mutex loader_mutex;
AssetLoader& loader() {
  static AssetLoader current;
  return current;
}

}  // namespace

void set_asset_loader(AssetLoader l) {
  std::lock_guard lock(loader_mutex);
  loader() = std::move(l);
}

std::optional<std::string> load_asset(std::string_view path) {
  AssetLoader l;
  {
    std::lock_guard lock(loader_mutex);
    l = loader();
  }
  if (l) return l(path);
  std::ifstream in{std::string(path), std::ios::binary};
  if (!in) return std::nullopt;
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

}  // namespace corvane::ui
