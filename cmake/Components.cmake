# Libraries and test executables are found by folder, so adding a module or a test
# file needs no change here:
#   libs/<name>/src/*.cpp         -> static library corvane_<name> (headers in include/)
#   libs/<name>/tests/*.cpp       -> test component <name>
#   src/<area>/tests/*.cpp        -> test component <area>, linked with corvane_<area> (and so with
#                                    what the area uses) and the areas its TEST_USES names
#   platform/tests/*.cpp          -> test component platform

set(CORVANE_TEST_COMPONENTS "" CACHE INTERNAL "")

function(corvane_add_libraries)
  file(GLOB _libs LIST_DIRECTORIES true ${CMAKE_SOURCE_DIR}/libs/*)
  foreach(_dir IN LISTS _libs)
    if(NOT IS_DIRECTORY ${_dir})
      continue()
    endif()
    get_filename_component(_name ${_dir} NAME)
    string(REPLACE "-" "_" _target corvane_${_name})
    if(EXISTS ${_dir}/CMakeLists.txt)
      add_subdirectory(${_dir})
    else()
      file(GLOB_RECURSE _sources CONFIGURE_DEPENDS ${_dir}/src/*.cpp)
      add_library(${_target} STATIC ${_sources})
      target_include_directories(${_target} PUBLIC ${_dir}/include PRIVATE ${_dir}/src)
      target_link_libraries(${_target} PUBLIC corvane_deps)
      if(NOT _name STREQUAL "base")
        target_link_libraries(${_target} PUBLIC corvane_base corvane_platform)
      endif()
    endif()
  endforeach()
endfunction()

# A component's cases run in one process, one ctest entry "<component>.all": starting a
# sanitized test program costs more than most of its cases (the window layer's load Qt and its
# fonts, a second and a half). These components register every case on its own instead: their
# cases start the program or set process-wide state (a proxy read once), and they are the
# longest, so side by side they finish sooner.
set(CORVANE_PER_CASE_COMPONENTS cli downloads startup)

# corvane_add_test(<component> <dir> <libraries...>)
function(corvane_add_test component dir)
  file(GLOB_RECURSE _sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(NOT _sources)
    return()
  endif()
  set(_exe ${component}_tests)
  add_executable(${_exe} ${_sources})
  target_link_libraries(${_exe} PRIVATE ${ARGN} corvane_test_support GTest::gmock GTest::gtest_main)
  target_compile_definitions(${_exe} PRIVATE CORVANE_TEST_DATA_DIR="${dir}/data")
  if(component IN_LIST CORVANE_PER_CASE_COMPONENTS)
    gtest_discover_tests(${_exe} TEST_PREFIX "${component}." DISCOVERY_MODE PRE_TEST
                         DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
  else()
    add_test(NAME ${component}.all COMMAND ${_exe})
    set_tests_properties(${component}.all PROPERTIES TIMEOUT 300)
  endif()
endfunction()

function(corvane_add_all_tests)
  file(GLOB _libs LIST_DIRECTORIES true ${CMAKE_SOURCE_DIR}/libs/*)
  foreach(_dir IN LISTS _libs)
    if(IS_DIRECTORY ${_dir}/tests)
      get_filename_component(_name ${_dir} NAME)
      string(REPLACE "-" "_" _target corvane_${_name})
      corvane_add_test(${_name} ${_dir}/tests ${_target})
    endif()
  endforeach()
  if(IS_DIRECTORY ${CMAKE_SOURCE_DIR}/platform/tests)
    corvane_add_test(platform ${CMAKE_SOURCE_DIR}/platform/tests corvane_platform)
  endif()
  if(IS_DIRECTORY ${CMAKE_SOURCE_DIR}/tests/support/tests)
    corvane_add_test(support ${CMAKE_SOURCE_DIR}/tests/support/tests)
  endif()
  # The area rules themselves, on small trees of their own.
  add_test(NAME build.AreaRules COMMAND ${CMAKE_COMMAND} -DWORK=${CMAKE_BINARY_DIR}/area-rules-test
           -P ${CMAKE_SOURCE_DIR}/cmake/tests/area-rules-test.cmake)
  foreach(_name IN LISTS CORVANE_AREA_LIST)
    set(_dir ${CMAKE_SOURCE_DIR}/src/${_name})
    if(IS_DIRECTORY ${_dir}/tests)
      list(TRANSFORM CORVANE_AREA_${_name}_TEST_USES PREPEND corvane_ OUTPUT_VARIABLE _extra)
      corvane_add_test(${_name} ${_dir}/tests corvane_${_name} ${_extra})
      if(TARGET ${_name}_tests)
        # Tests of an area may run the program itself.
        add_dependencies(${_name}_tests corvane-launcher)
      endif()
    endif()
  endforeach()
endfunction()

# The program's areas (cmake/Areas.cmake): one static library corvane_<area> per folder
# src/<area>, linking what its entry names; corvane_areas links them all (fuzz targets and
# benchmarks, which reach into any area).
include(${CMAKE_CURRENT_LIST_DIR}/AreaRules.cmake)

function(corvane_add_areas)
  set(_src ${CMAKE_SOURCE_DIR}/src)
  file(GLOB _folders LIST_DIRECTORIES true RELATIVE ${_src} ${_src}/*)
  set(_errors "")
  foreach(_name IN LISTS _folders)
    if(IS_DIRECTORY ${_src}/${_name} AND NOT _name IN_LIST CORVANE_AREA_LIST)
      list(APPEND _errors
        "src/${_name} has no entry: add corvane_area(${_name} USES <areas it includes>) to cmake/Areas.cmake")
    endif()
  endforeach()
  foreach(_name IN LISTS CORVANE_AREA_LIST)
    if(NOT IS_DIRECTORY ${_src}/${_name})
      list(APPEND _errors "cmake/Areas.cmake has an entry for ${_name}, but there is no folder src/${_name}")
    endif()
  endforeach()
  corvane_area_unknown_uses(_unknown)
  list(APPEND _errors ${_unknown})
  corvane_area_cycle(_cycle)
  if(_cycle)
    list(APPEND _errors "the areas use each other in a cycle: ${_cycle}")
  endif()
  if(_errors)
    list(JOIN _errors "\n  " _text)
    message(FATAL_ERROR "The area table (cmake/Areas.cmake) does not fit:\n  ${_text}\n")
  endif()

  # The includes are checked on every build, so a new one is seen without configuring again.
  add_custom_target(corvane_area_include_check ALL
    COMMAND ${CMAKE_COMMAND} -DROOT=${CMAKE_SOURCE_DIR} -P ${CMAKE_SOURCE_DIR}/cmake/check-area-includes.cmake
    COMMENT "Checking that each area includes only what cmake/Areas.cmake declares" VERBATIM)

  add_library(corvane_areas INTERFACE)
  foreach(_name IN LISTS CORVANE_AREA_LIST)
    set(_target corvane_${_name})
    file(GLOB_RECURSE _sources CONFIGURE_DEPENDS ${_src}/${_name}/*.cpp)
    list(FILTER _sources EXCLUDE REGEX "^${_src}/${_name}/tests/")
    list(TRANSFORM CORVANE_AREA_${_name}_USES PREPEND corvane_ OUTPUT_VARIABLE _uses)
    list(TRANSFORM CORVANE_AREA_${_name}_LIBS PREPEND corvane_ OUTPUT_VARIABLE _libs)
    if(_sources)
      add_library(${_target} STATIC ${_sources})
      target_include_directories(${_target} PUBLIC ${_src})
      target_link_libraries(${_target} PUBLIC ${_uses} ${_libs} corvane_base corvane_platform corvane_deps)
      add_dependencies(${_target} corvane_area_include_check)
    else()
      add_library(${_target} INTERFACE)
      target_include_directories(${_target} INTERFACE ${_src})
      target_link_libraries(${_target} INTERFACE ${_uses} ${_libs} corvane_base corvane_platform corvane_deps)
    endif()
    target_link_libraries(corvane_areas INTERFACE ${_target})
  endforeach()
endfunction()
