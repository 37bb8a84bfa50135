#pragma once
// Checking minisign signatures with libsodium. A public-key file is a comment line and a line
// of base64 holding "Ed", the 8-byte key id and the Ed25519 key. A signature file is an
// untrusted comment, a base64 line holding "ED" (signature over the BLAKE2b-512 hash of the
// file) or the older "Ed" (over the file itself), the key id and the signature, then the
// trusted comment and the global signature over the signature and the trusted comment.

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "support/expected.h"

namespace velloran::framework::updater {

struct MinisignPublicKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> key{};
};

// The text of a .pub file.
Expected<MinisignPublicKey, std::string> parse_minisign_public_key(std::string_view file_text);

// The build setting's form: the whole .pub file encoded once more in base64.
Expected<MinisignPublicKey, std::string> decode_minisign_public_key(std::string_view base64_of_file);

// Refuses the file unless the key id and both signatures match; the verified trusted comment.
Expected<std::string, std::string> verify_minisign_signature(const MinisignPublicKey& key,
                                                           std::string_view signature_file_text,
                                                           const std::filesystem::path& file);

}  // namespace velloran::framework::updater
