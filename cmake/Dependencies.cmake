# Third-party libraries, all from Debian packages (scripts/install-deps.sh).

find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(ZLIB REQUIRED)
find_package(CURL REQUIRED)
find_package(nlohmann_json 3.11 REQUIRED)
find_package(fmt REQUIRED)
find_package(ICU REQUIRED COMPONENTS uc i18n data)
pkg_check_modules(TOMLPP REQUIRED IMPORTED_TARGET tomlplusplus)
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
pkg_check_modules(LIBARCHIVE REQUIRED IMPORTED_TARGET libarchive)
pkg_check_modules(ZSTD REQUIRED IMPORTED_TARGET libzstd)
pkg_check_modules(LZMA REQUIRED IMPORTED_TARGET liblzma)
pkg_check_modules(RE2 REQUIRED IMPORTED_TARGET re2)
# Loaded at run time by the one area that needs each (corvane/base/shared_library.hpp), so that
# no command pays for them at start: the keychain (libsecret, with GLib), the Markdown parser
# (cmark), the tar reader (libarchive, with its compression and ACL libraries) and the Maven
# metadata parser (libxml2). Only their headers and sonames are used here; the test support
# links libarchive to write its fixtures.
pkg_check_modules(LIBXML2 REQUIRED libxml-2.0)
pkg_check_modules(LIBSECRET REQUIRED libsecret-1)
pkg_check_modules(CMARK REQUIRED libcmark)
# Their sonames go into corvane/sonames.hpp.
function(corvane_runtime_soname var module library)
  find_library(_path_${module} NAMES ${library} HINTS ${${module}_LIBRARY_DIRS} REQUIRED)
  execute_process(COMMAND objdump -p ${_path_${module}} OUTPUT_VARIABLE _dump COMMAND_ERROR_IS_FATAL ANY)
  if(NOT _dump MATCHES "SONAME +([^ \n]+)")
    message(FATAL_ERROR "${_path_${module}} names no soname")
  endif()
  set(${var} ${CMAKE_MATCH_1} PARENT_SCOPE)
endfunction()
corvane_runtime_soname(CORVANE_SONAME_LIBSECRET LIBSECRET secret-1)
corvane_runtime_soname(CORVANE_SONAME_CMARK CMARK cmark)
corvane_runtime_soname(CORVANE_SONAME_LIBARCHIVE LIBARCHIVE archive)
corvane_runtime_soname(CORVANE_SONAME_LIBXML2 LIBXML2 xml2)
configure_file(${CMAKE_CURRENT_LIST_DIR}/sonames.hpp.in ${CMAKE_BINARY_DIR}/generated/corvane/sonames.hpp @ONLY)

# Everything the launcher's own code may use; linking what a target does not call costs nothing.
add_library(corvane_deps INTERFACE)
target_link_libraries(corvane_deps INTERFACE
  Threads::Threads OpenSSL::SSL OpenSSL::Crypto ZLIB::ZLIB CURL::libcurl
  nlohmann_json::nlohmann_json fmt::fmt ICU::uc ICU::i18n ICU::data
  PkgConfig::TOMLPP PkgConfig::LIBZIP PkgConfig::ZSTD PkgConfig::LZMA PkgConfig::RE2 ${CMAKE_DL_LIBS})
target_include_directories(corvane_deps INTERFACE ${CMARK_INCLUDE_DIRS} ${LIBARCHIVE_INCLUDE_DIRS} ${LIBXML2_INCLUDE_DIRS})
target_compile_definitions(corvane_deps INTERFACE TOML_EXCEPTIONS=0)
target_include_directories(corvane_deps INTERFACE ${CMAKE_BINARY_DIR}/generated)

if(CORVANE_BUILD_TESTS)
  find_package(GTest REQUIRED)
  pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
endif()
if(CORVANE_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()
if(CORVANE_USE_MIMALLOC)
  find_package(mimalloc REQUIRED)
endif()
