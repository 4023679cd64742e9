// Mojang's Java runtime index: the manifest it names for a component on each platform key.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "mojang/mojang.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corvane;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const char* platform : {"linux", "linux-i386"}) (void)mojang::runtime_manifest_ref(text, "java-runtime-gamma", platform);
  return 0;
}
