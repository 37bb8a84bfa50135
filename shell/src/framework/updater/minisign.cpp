#include "framework/updater/minisign.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "support/file_descriptor.h"
#include "support/io_error.h"

namespace velloran::framework::updater {
namespace {

constexpr std::string_view untrusted_prefix = "untrusted comment: ";
constexpr std::string_view trusted_prefix = "trusted comment: ";
constexpr size_t signature_size = crypto_sign_BYTES;
// Algorithm marker, key id, signature.
constexpr size_t signature_line_size = 2 + 8 + signature_size;
constexpr size_t key_line_size = 2 + 8 + crypto_sign_PUBLICKEYBYTES;

void initialise_sodium() {
  // Safe to call from several threads and more than once.
  if (sodium_init() < 0) std::abort();
}

std::optional<std::vector<std::uint8_t>> decode_base64(std::string_view text) {
  std::vector<std::uint8_t> bytes(text.size() / 4 * 3 + 3);
  size_t length = 0;
  const char* end = nullptr;
  if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &length, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return std::nullopt;
  }
  bytes.resize(length);
  return bytes;
}

// Lines without their "\n" or "\r\n"; a last line may lack its line feed.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// Hands the file to consume block by block, so a large package is never read at once.
Expected<void, std::string> read_blocks(const std::filesystem::path& file,
                                             const std::function<void(const std::uint8_t*, size_t)>& consume) {
  support::FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return std::unexpected(IoError::from_errno(errno).message());
  std::vector<std::uint8_t> block(1 << 16);
  for (;;) {
    const ssize_t got = ::read(fd.get(), block.data(), block.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::unexpected(IoError::from_errno(errno).message());
    if (got == 0) return {};
    consume(block.data(), static_cast<size_t>(got));
  }
}

// The file mapped for reading: the older form signs the whole file, which is verified over the
// mapping instead of a copy in memory as large as the package.
class MappedFile {
 public:
  static Expected<MappedFile, std::string> open(const std::filesystem::path& file) {
    support::FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) return std::unexpected(IoError::from_errno(errno).message());
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) return std::unexpected(IoError::from_errno(errno).message());
    MappedFile mapped;
    mapped.size_ = static_cast<size_t>(info.st_size);
    if (mapped.size_ == 0) return mapped;
    void* data = ::mmap(nullptr, mapped.size_, PROT_READ, MAP_PRIVATE, fd.get(), 0);
    if (data == MAP_FAILED) return std::unexpected(IoError::from_errno(errno).message());
    mapped.data_ = static_cast<const std::uint8_t*>(data);
    return mapped;
  }
  MappedFile(MappedFile&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}
  MappedFile& operator=(MappedFile&&) = delete;
  ~MappedFile() {
    if (data_) ::munmap(const_cast<std::uint8_t*>(data_), size_);
  }
  const std::uint8_t* data() const { return data_ ? data_ : reinterpret_cast<const std::uint8_t*>(""); }
  size_t size() const { return size_; }

 private:
  MappedFile() = default;
  const std::uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

// Whether the signature covers the file: its BLAKE2b-512 hash, or the file itself for the older form.
Expected<bool, std::string> signature_matches(const std::uint8_t* signature, const std::filesystem::path& file,
                                                   bool prehashed, const std::uint8_t* key) {
  if (!prehashed) {
    auto mapped = MappedFile::open(file);
    if (!mapped) return forward_error(mapped);
    return crypto_sign_verify_detached(signature, mapped->data(), mapped->size(), key) == 0;
  }
  crypto_generichash_state state;
  crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
  auto read = read_blocks(file, [&](const std::uint8_t* data, size_t size) { crypto_generichash_update(&state, data, size); });
  if (!read) return forward_error(read);
  std::vector<std::uint8_t> hash(crypto_generichash_BYTES_MAX);
  crypto_generichash_final(&state, hash.data(), hash.size());
  return crypto_sign_verify_detached(signature, hash.data(), hash.size(), key) == 0;
}

}  // namespace

Expected<MinisignPublicKey, std::string> parse_minisign_public_key(std::string_view file_text) {
  const auto lines = split_lines(file_text);
  if (lines.size() < 2 || !lines[0].starts_with(untrusted_prefix)) {
    return std::unexpected("a public key file is a comment line and a key line");
  }
  initialise_sodium();
  const auto bytes = decode_base64(lines[1]);
  if (!bytes || bytes->size() != key_line_size) return std::unexpected("the key line is not a base64 minisign key");
  if ((*bytes)[0] != 'E' || (*bytes)[1] != 'd') return std::unexpected("the key is not an Ed25519 key");
  for (size_t i = 2; i < lines.size(); ++i) {
    if (!lines[i].empty()) return std::unexpected("a public key file holds two lines");
  }
  MinisignPublicKey key;
  std::memcpy(key.key_id.data(), bytes->data() + 2, key.key_id.size());
  std::memcpy(key.key.data(), bytes->data() + 10, key.key.size());
  return key;
}

Expected<MinisignPublicKey, std::string> decode_minisign_public_key(std::string_view base64_of_file) {
  initialise_sodium();
  const auto file = decode_base64(base64_of_file);
  if (!file) return std::unexpected("the key is not base64");
  return parse_minisign_public_key(std::string_view(reinterpret_cast<const char*>(file->data()), file->size()));
}

Expected<std::string, std::string> verify_minisign_signature(const MinisignPublicKey& key,
                                                           std::string_view signature_file_text,
                                                           const std::filesystem::path& file) {
  initialise_sodium();
  const auto lines = split_lines(signature_file_text);
  if (lines.size() < 4 || !lines[0].starts_with(untrusted_prefix) || !lines[2].starts_with(trusted_prefix)) {
    return std::unexpected("malformed signature: four lines expected");
  }
  const auto signature_line = decode_base64(lines[1]);
  if (!signature_line || signature_line->size() != signature_line_size) {
    return std::unexpected("malformed signature: the signature line is not a base64 minisign signature");
  }
  const auto global_signature = decode_base64(lines[3]);
  if (!global_signature || global_signature->size() != signature_size) {
    return std::unexpected("malformed signature: the global signature is not base64 of 64 bytes");
  }
  const std::uint8_t* marker = signature_line->data();
  const bool prehashed = marker[0] == 'E' && marker[1] == 'D';
  const bool legacy = marker[0] == 'E' && marker[1] == 'd';
  if (!prehashed && !legacy) return std::unexpected("malformed signature: unknown signature algorithm");
  if (std::memcmp(signature_line->data() + 2, key.key_id.data(), key.key_id.size()) != 0) {
    return std::unexpected("the package was signed with another key");
  }
  const std::uint8_t* signature = signature_line->data() + 10;

  const auto matches = signature_matches(signature, file, prehashed, key.key.data());
  if (!matches) return std::unexpected("cannot read the package: " + matches.error());
  if (!*matches) return std::unexpected(std::string("the package signature does not match"));

  // The global signature binds the trusted comment to this signature.
  const std::string_view trusted_comment = lines[2].substr(trusted_prefix.size());
  std::vector<std::uint8_t> signed_comment(signature, signature + signature_size);
  signed_comment.insert(signed_comment.end(), trusted_comment.begin(), trusted_comment.end());
  if (crypto_sign_verify_detached(global_signature->data(), signed_comment.data(), signed_comment.size(),
                                  key.key.data()) != 0) {
    return std::unexpected("the trusted comment signature does not match");
  }
  return std::string(trusted_comment);
}

}  // namespace velloran::framework::updater
