// Every test of this component renders offscreen with the tests' own fonts (CORVANE_TEST_QPA
// picks another Qt platform, for the OpenGL test under Xvfb).
#include <cstdlib>

namespace {

const bool pinned = [] {
  const char* platform = std::getenv("CORVANE_TEST_QPA");
  setenv("QT_QPA_PLATFORM", platform && *platform ? platform : "offscreen", 1);
  setenv("FONTCONFIG_FILE", CORVANE_TEST_DATA_DIR "/fonts.conf", 1);
  return true;
}();

}  // namespace
