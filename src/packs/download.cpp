#include "packs/download.hpp"

namespace corvane::download {

PickedDigest pick_digest(const FileRecord& record) {
  PickedDigest out;
  if (record.sha512) {
    out.algorithm = digest::Algorithm::sha512;
    out.expected = record.sha512;
  } else if (record.sha256) {
    out.algorithm = digest::Algorithm::sha256;
    out.expected = record.sha256;
  } else {
    out.expected = record.sha1;
  }
  out.state = digest::Hasher(out.algorithm);
  return out;
}

DigestCheck check_digest(const PickedDigest& picked, std::string_view actual_hex) {
  if (!picked.expected) return DigestCheck::unverified;
  return digest::same_digest(*picked.expected, actual_hex) ? DigestCheck::verified : DigestCheck::mismatch;
}

}  // namespace corvane::download
