// Every test of this component renders offscreen with the tests' own fonts.
#include <cstdlib>

namespace {

const bool pinned = [] {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  setenv("FONTCONFIG_FILE", CORVANE_TEST_DATA_DIR "/fonts.conf", 1);
  return true;
}();

}  // namespace
