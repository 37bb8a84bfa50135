#pragma once
// Minisign key pairs and signature files made in the test with libsodium.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velloran::framework::updater::testing {

struct SigningKey {
  std::array<std::uint8_t, 8> key_id{};
  std::vector<std::uint8_t> public_key;
  std::vector<std::uint8_t> secret_key;

  static SigningKey generate();
  // The .pub file and the build setting's form of it.
  std::string public_key_file() const;
  std::string configured_key() const;

  // A signature file over content: "ED" signs its BLAKE2b-512 hash, "Ed" the content itself.
  std::string sign(std::string_view content, std::string_view algorithm = "ED",
                   std::string_view trusted_comment = "timestamp:1765000000\tfile:velloran") const;
};

// The words a release's signature carries in its trusted comment; this machine's target by default.
std::string release_comment(std::string_view version, std::string_view target = "");

std::string base64(const void* data, size_t size);
inline std::string base64(std::string_view text) { return base64(text.data(), text.size()); }

}  // namespace velloran::framework::updater::testing
