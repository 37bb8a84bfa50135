#pragma once
// The sample front-end folder the generator tests read, and what they compare it with.

#include <cstdio>
#include <filesystem>
#include <string>

namespace velloran::tests {

inline std::filesystem::path front_end_sample_dir() { return VELLORAN_FRONT_END_SAMPLE_DIR; }

// The hash source of a file as openssl computes it, independent of the generator's libsodium.
std::string openssl_hash_source(const std::filesystem::path& file);

std::string brotli_decompress(const std::string& stream);

}  // namespace velloran::tests
