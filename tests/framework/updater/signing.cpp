#include "signing.h"

#include "framework/updater/release_binding.h"

#include <sodium.h>

#include <cstring>

namespace velloran::framework::updater::testing {

std::string base64(const void* data, size_t size) {
  std::string out(sodium_base64_encoded_len(size, sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), static_cast<const unsigned char*>(data), size,
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(std::strlen(out.c_str()));
  return out;
}

SigningKey SigningKey::generate() {
  if (sodium_init() < 0) std::abort();
  SigningKey key;
  key.public_key.resize(crypto_sign_PUBLICKEYBYTES);
  key.secret_key.resize(crypto_sign_SECRETKEYBYTES);
  crypto_sign_keypair(key.public_key.data(), key.secret_key.data());
  randombytes_buf(key.key_id.data(), key.key_id.size());
  return key;
}

std::string SigningKey::public_key_file() const {
  std::vector<std::uint8_t> line = {'E', 'd'};
  line.insert(line.end(), key_id.begin(), key_id.end());
  line.insert(line.end(), public_key.begin(), public_key.end());
  return "untrusted comment: minisign public key\n" + base64(line.data(), line.size()) + "\n";
}

std::string SigningKey::configured_key() const { return base64(public_key_file()); }

std::string SigningKey::sign(std::string_view content, std::string_view algorithm,
                             std::string_view trusted_comment) const {
  std::vector<std::uint8_t> message(content.begin(), content.end());
  if (algorithm == "ED") {
    message.resize(crypto_generichash_BYTES_MAX);
    crypto_generichash(message.data(), message.size(), reinterpret_cast<const unsigned char*>(content.data()),
                       content.size(), nullptr, 0);
  }
  std::vector<std::uint8_t> line(algorithm.begin(), algorithm.end());
  line.insert(line.end(), key_id.begin(), key_id.end());
  std::array<std::uint8_t, crypto_sign_BYTES> signature{};
  crypto_sign_detached(signature.data(), nullptr, message.data(), message.size(), secret_key.data());
  line.insert(line.end(), signature.begin(), signature.end());

  std::vector<std::uint8_t> global_message(signature.begin(), signature.end());
  global_message.insert(global_message.end(), trusted_comment.begin(), trusted_comment.end());
  std::array<std::uint8_t, crypto_sign_BYTES> global{};
  crypto_sign_detached(global.data(), nullptr, global_message.data(), global_message.size(), secret_key.data());

  return "untrusted comment: signature from a test key\n" + base64(line.data(), line.size()) + "\ntrusted comment: " +
         std::string(trusted_comment) + "\n" + base64(global.data(), global.size()) + "\n";
}

std::string release_comment(std::string_view version, std::string_view target) {
  return "timestamp:1765000000\tfile:velloran\tversion:" + std::string(version) + "\ttarget:" +
         (target.empty() ? release_target() : std::string(target));
}

}  // namespace velloran::framework::updater::testing
