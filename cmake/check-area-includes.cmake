# Fails when a file under src/ includes a header of an area (or a library) that its area does
# not declare in cmake/Areas.cmake. Runs on every build, before the areas compile.
# Usage: cmake -DROOT=<source tree> [-DLIST=ON] -P check-area-includes.cmake
# With LIST, prints the includes between areas instead (tests included), e.g. to review the layers.
cmake_minimum_required(VERSION 3.25)
if(NOT ROOT)
  message(FATAL_ERROR "ROOT is not set")
endif()
include(${CMAKE_CURRENT_LIST_DIR}/AreaRules.cmake)
include(${ROOT}/cmake/Areas.cmake)
if(LIST)
  corvane_area_list_includes(${ROOT} _lines)
  list(JOIN _lines "\n" _text)
  message("${_text}")
  return()
endif()
corvane_area_check_includes(${ROOT} _errors)
if(_errors)
  list(JOIN _errors "\n  " _text)
  message(FATAL_ERROR "An area may include only the areas and libraries its entry in cmake/Areas.cmake names:\n  ${_text}\n")
endif()
