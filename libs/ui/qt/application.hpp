#pragma once

namespace corvane::ui::qt {

// Makes the process's QGuiApplication on first use and registers the stored fonts. Offscreen
// (no display server) unless the caller chose a platform through QT_QPA_PLATFORM.
void ensure_application(bool offscreen);

}  // namespace corvane::ui::qt
