// toml++ is used without exceptions (TOML_EXCEPTIONS=0). Debian's shared library carries
// only the implementation with exceptions, so the one without is compiled here, once for
// the whole program.
#define TOML_IMPLEMENTATION
#include <toml++/toml.h>
