# Fails when a file outside libs/ui/qt includes a Qt header: Qt stays inside the window module.
# Usage: cmake -DROOT=<source tree> -P check-qt-includes.cmake
if(NOT ROOT)
  message(FATAL_ERROR "ROOT is not set")
endif()
file(GLOB_RECURSE _files LIST_DIRECTORIES false
  ${ROOT}/src/*.cpp ${ROOT}/src/*.hpp ${ROOT}/src/*.h ${ROOT}/src/*.cc
  ${ROOT}/libs/*.cpp ${ROOT}/libs/*.hpp ${ROOT}/libs/*.h ${ROOT}/libs/*.cc
  ${ROOT}/platform/*.cpp ${ROOT}/platform/*.hpp ${ROOT}/tests/*.cpp ${ROOT}/tests/*.hpp
  ${ROOT}/bench/*.cpp ${ROOT}/bench/*.hpp)
set(_bad "")
foreach(_f IN LISTS _files)
  file(RELATIVE_PATH _rel ${ROOT} ${_f})
  if(_rel MATCHES "^libs/ui/qt/" OR _rel MATCHES "^build/" OR _rel MATCHES "/tests/data/")
    continue()
  endif()
  # <QImage>, <QtGui/QImage>, <qpa/...>, <private/q...>, <qglobal.h> and the like.
  file(STRINGS ${_f} _hits REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"](Q[A-Za-z0-9_]+|Qt[A-Za-z0-9]+/[^>\"]*|qpa/[^>\"]*|q[a-z0-9_]+\\.h)[>\"]")
  if(_hits)
    list(APPEND _bad "${_rel}")
  endif()
endforeach()
if(_bad)
  list(JOIN _bad "\n  " _list)
  message(FATAL_ERROR "Qt headers may be included only under libs/ui/qt; these files include one:\n  ${_list}")
endif()
