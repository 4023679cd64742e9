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
# The keychain: the Secret Service through libsecret (linked by the platform layer only).
pkg_check_modules(LIBSECRET REQUIRED IMPORTED_TARGET libsecret-1)
pkg_check_modules(LIBXML2 REQUIRED IMPORTED_TARGET libxml-2.0)
pkg_check_modules(CMARK REQUIRED IMPORTED_TARGET libcmark)

# Everything the launcher's own code may use; linking what a target does not call costs nothing.
add_library(corvane_deps INTERFACE)
target_link_libraries(corvane_deps INTERFACE
  Threads::Threads OpenSSL::SSL OpenSSL::Crypto ZLIB::ZLIB CURL::libcurl
  nlohmann_json::nlohmann_json fmt::fmt ICU::uc ICU::i18n ICU::data
  PkgConfig::TOMLPP PkgConfig::LIBZIP PkgConfig::LIBARCHIVE PkgConfig::ZSTD PkgConfig::LZMA PkgConfig::RE2 PkgConfig::LIBXML2
  PkgConfig::CMARK)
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
