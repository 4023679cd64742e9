#pragma once

// Which digest a downloaded content file is checked with, and what the check says.

#include <optional>
#include <string>
#include <string_view>

#include "corvane/base/digest.hpp"

namespace corvane::download {

// The digests a catalogue's file record carries, as hexadecimal texts.
struct FileRecord {
  std::optional<std::string> sha512;
  std::optional<std::string> sha256;
  std::optional<std::string> sha1;
};

struct PickedDigest {
  digest::Algorithm algorithm = digest::Algorithm::sha1;
  digest::Hasher state{digest::Algorithm::sha1};
  std::optional<std::string> expected;  // none when the record carries no digest
};

// SHA-512, else SHA-256, else SHA-1: the strongest the record carries; SHA-1 without any.
PickedDigest pick_digest(const FileRecord& record);

enum class DigestCheck { verified, mismatch, unverified };

// A record without any digest is unverified, never verified; hex compares in any letter case.
DigestCheck check_digest(const PickedDigest& picked, std::string_view actual_hex);

}  // namespace corvane::download
