#include "application.hpp"

#include "fonts.hpp"

#include <QApplication>
#include <QFontDatabase>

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

namespace {

// Harmless notices of Qt's: a font without tables for a script (the fallback font shapes it),
// and the missing runtime folder of a headless run.
void quiet_messages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type == QtWarningMsg || type == QtInfoMsg || type == QtDebugMsg) {
    if (message.contains(QLatin1String("OpenType support missing")) ||
        message.contains(QLatin1String("XDG_RUNTIME_DIR")))
      return;
  }
  (void)context;
  std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
}

}  // namespace

void ensure_application(bool offscreen) {
  if (QGuiApplication::instance()) return;
  qInstallMessageHandler(quiet_messages);
  if (offscreen) setenv("QT_QPA_PLATFORM", "offscreen", 0);
  static int argc = 1;
  static char name[] = "corvane-launcher";
  static char* argv[] = {name, nullptr};
  // On screen the application is a widgets one, for the native dialogs; offscreen needs none.
  static QGuiApplication* app = offscreen ? new QGuiApplication(argc, argv) : new QApplication(argc, argv);
  (void)app;
  if (auto fonts = register_fonts(); !fonts) {
    std::fprintf(stderr, "Corvane launcher: could not load the %s.\n", fonts.error().c_str());
    std::abort();
  }
}

}  // namespace corvane::ui::qt
