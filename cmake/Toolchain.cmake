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
  # The sanitizers' metadata brings half a million relative relocations, which a position-
  # independent program resolves at every start, and the tests start programs a thousand
  # times: sanitized programs are linked at a fixed address instead.
  add_link_options($<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-no-pie>)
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

# Since C++20 every object carries its own std::string members, and mold takes a member of a
# static library to give a shared library (fmt, toml++) one of them: that member then drags in
# its whole area. Programs link these instances first, so they take only what they use.
add_library(corvane_string_instances OBJECT ${CMAKE_CURRENT_LIST_DIR}/string_instances.cpp)
function(corvane_link_string_instances dir)
  get_property(_targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(_target IN LISTS _targets)
    get_target_property(_type ${_target} TYPE)
    if(_type STREQUAL "EXECUTABLE")
      target_link_libraries(${_target} PRIVATE corvane_string_instances)
    endif()
  endforeach()
  get_property(_subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(_sub IN LISTS _subdirs)
    corvane_link_string_instances(${_sub})
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL corvane_link_string_instances ${CMAKE_SOURCE_DIR})
