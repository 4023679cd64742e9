# Compiler cache, linker and warnings shared by every target.

find_program(CORVANE_CCACHE ccache)
if(CORVANE_CCACHE)
  # The base folder and an unhashed working folder let a clone elsewhere reuse the cache.
  set(_launcher ${CMAKE_COMMAND} -E env CCACHE_BASEDIR=${CMAKE_SOURCE_DIR} CCACHE_NOHASHDIR=true
      CCACHE_SLOPPINESS=pch_defines,time_macros ${CORVANE_CCACHE})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${_launcher})
endif()

find_program(CORVANE_MOLD mold)
if(CORVANE_MOLD)
  add_link_options(-fuse-ld=mold)
endif()

add_compile_options(-Wall -Wextra -Wpedantic -Wno-missing-field-initializers)

if(CORVANE_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

if(CORVANE_TEST_HOOKS)
  add_compile_definitions(CORVANE_TEST_HOOKS=1)
endif()

# Fuzzing sessions (scripts/fuzz.sh): the fuzz targets link this libFuzzer archive, and all
# code gets the coverage calls that the shim in tests/fuzz/driver/ hands to it.
set(CORVANE_FUZZ_ENGINE "" CACHE FILEPATH "libFuzzer archive for the fuzz targets; empty: they replay their inputs")
if(CORVANE_FUZZ_ENGINE)
  add_compile_options(-fsanitize-coverage=trace-pc,trace-cmp)
endif()
