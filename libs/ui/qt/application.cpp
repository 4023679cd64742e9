#include "application.hpp"

#include "fonts.hpp"

#include <QFontDatabase>
#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>

namespace corvane::ui::qt {

std::expected<void, std::string> register_fonts() {
  static const std::expected<void, std::string> result = []() -> std::expected<void, std::string> {
    for (const StoredFont& f : stored_fonts()) {
      QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char*>(f.begin), int(f.end - f.begin));
      if (QFontDatabase::addApplicationFontFromData(data) < 0) return std::unexpected("bundled fonts");
    }
    return {};
  }();
  return result;
}

void ensure_application(bool offscreen) {
  if (QGuiApplication::instance()) return;
  if (offscreen) setenv("QT_QPA_PLATFORM", "offscreen", 0);
  static int argc = 1;
  static char name[] = "corvane-launcher";
  static char* argv[] = {name, nullptr};
  static QGuiApplication* app = new QGuiApplication(argc, argv);
  (void)app;
  if (auto fonts = register_fonts(); !fonts) {
    std::fprintf(stderr, "Corvane launcher: could not load the %s.\n", fonts.error().c_str());
    std::abort();
  }
}

}  // namespace corvane::ui::qt
