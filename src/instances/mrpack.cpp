#include "instances/mrpack.hpp"

#include <zip.h>

namespace corvane::instances_mrpack {

bool archive_has_entry(bool already, zip* archive, std::string_view name) {
  if (already) return true;
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* entry = zip_get_name(archive, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
    if (entry && std::string_view(entry) == name) return true;
  }
  return false;
}

}  // namespace corvane::instances_mrpack
