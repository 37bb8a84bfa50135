#include "framework/updater/minisign.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>

#include "child_process.h"
#include "signing.h"
#include "temp_dir.h"
#include "whole_file_bytes.h"

namespace velloran::framework::updater {
namespace {

using testing::SigningKey;

void write_file(const std::filesystem::path& path, std::string_view content) {
  std::ofstream(path, std::ios::binary) << content;
}

// Replaces line `index` of a signature file.
std::string with_line(const std::string& file, size_t index, const std::function<std::string(std::string)>& change) {
  std::istringstream in(file);
  std::string line;
  std::string out;
  for (size_t i = 0; std::getline(in, line); ++i) out += (i == index ? change(line) : line) + "\n";
  return out;
}

std::string flip_base64_character(std::string line, size_t at) {
  line[at] = line[at] == 'A' ? 'B' : 'A';
  return line;
}

struct SignatureCase {
  std::string name;
  // Given the signer, the package and its valid "ED" signature: the signature file to check.
  std::function<std::string(const SigningKey&, const std::string& package, const std::string& signature)> signature;
  // Changes the package file after signing; none leaves it as signed.
  std::function<std::string(std::string)> package = {};
  bool accepted = false;
};

const std::string package_content = "\x7f" "ELF new velloran executable";

std::vector<SignatureCase> signature_cases() {
  const SigningKey other = SigningKey::generate();
  return {
      {.name = "prehashed", .signature = [](const auto&, const auto&, const auto& valid) { return valid; }, .accepted = true},
      {.name = "legacy",
       .signature = [](const SigningKey& key, const auto& package, const auto&) { return key.sign(package, "Ed"); },
       .accepted = true},
      {.name = "windows_line_ends",
       .signature = [](const auto&, const auto&, const std::string& valid) {
         std::string out;
         for (char c : valid) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
         return out;
       },
       .accepted = true},
      {.name = "flipped_package_byte", .signature = [](const auto&, const auto&, const auto& valid) { return valid; },
       .package = [](std::string p) {
         p[5] ^= 1;
         return p;
       }},
      {.name = "flipped_package_byte_legacy",
       .signature = [](const SigningKey& key, const auto& package, const auto&) { return key.sign(package, "Ed"); },
       .package = [](std::string p) {
         p[5] ^= 1;
         return p;
       }},
      {.name = "appended_package_byte", .signature = [](const auto&, const auto&, const auto& valid) { return valid; },
       .package = [](std::string p) { return p + "x"; }},
      {.name = "another_key_with_the_same_id",
       .signature = [other](const SigningKey& key, const auto& package, const auto&) {
         SigningKey impostor = other;
         impostor.key_id = key.key_id;
         return impostor.sign(package);
       }},
      {.name = "another_key", .signature = [other](const auto&, const auto& package, const auto&) { return other.sign(package); }},
      {.name = "wrong_key_id",
       .signature = [](const SigningKey& key, const auto& package, const auto&) {
         SigningKey renamed = key;
         renamed.key_id[0] ^= 1;
         return renamed.sign(package);
       }},
      {.name = "altered_trusted_comment",
       .signature = [](const auto&, const auto&, const auto& valid) {
         return with_line(valid, 2, [](std::string line) { return line + "\tfile:other"; });
       }},
      {.name = "broken_global_signature",
       .signature = [](const auto&, const auto&, const auto& valid) {
         return with_line(valid, 3, [](std::string line) { return flip_base64_character(line, 10); });
       }},
      {.name = "broken_signature",
       .signature = [](const auto&, const auto&, const auto& valid) {
         return with_line(valid, 1, [](std::string line) { return flip_base64_character(line, 40); });
       }},
      {.name = "unknown_algorithm", .signature = [](const SigningKey& key, const auto& package, const auto&) { return key.sign(package, "XX"); }},
      {.name = "bad_base64",
       .signature = [](const auto&, const auto&, const auto& valid) {
         return with_line(valid, 1, [](std::string line) { return "*" + line.substr(1); });
       }},
      {.name = "signature_line_too_short",
       .signature = [](const auto&, const auto&, const auto& valid) {
         return with_line(valid, 1, [](std::string line) { return line.substr(0, 40); });
       }},
      {.name = "truncated", .signature = [](const auto&, const auto&, const std::string& valid) { return valid.substr(0, valid.size() / 2); }},
      {.name = "no_comment_line",
       .signature = [](const auto&, const auto&, const std::string& valid) { return valid.substr(valid.find('\n') + 1); }},
      {.name = "empty", .signature = [](const auto&, const auto&, const auto&) { return std::string(); }},
  };
}

class SignatureTest : public ::testing::TestWithParam<SignatureCase> {};

TEST_P(SignatureTest, AcceptsOnlyAnUntouchedPackageSignedByTheKey) {
  const SignatureCase& row = GetParam();
  const SigningKey key = SigningKey::generate();
  fixtures::TempDir folder("minisign");
  const auto package = folder.path() / "velloran";
  write_file(package, row.package ? row.package(package_content) : package_content);

  const auto configured = decode_minisign_public_key(key.configured_key());
  ASSERT_TRUE(configured) << configured.error();
  const auto verified =
      verify_minisign_signature(*configured, row.signature(key, package_content, key.sign(package_content)), package);
  EXPECT_EQ(verified.has_value(), row.accepted) << (verified ? std::string("accepted") : verified.error());
}

INSTANTIATE_TEST_SUITE_P(Signatures, SignatureTest, ::testing::ValuesIn(signature_cases()),
                         [](const auto& info) { return info.param.name; });

TEST(MinisignTest, AcceptsWhatTheMinisignToolSigns) {
  fixtures::TempDir folder("minisign-tool");
  const auto pub = folder.path() / "release.pub";
  const auto sec = folder.path() / "release.key";
  const auto package = folder.path() / "velloran";
  write_file(package, package_content);
  ASSERT_EQ(fixtures::run_program({"minisign", "-G", "-W", "-p", pub, "-s", sec}).value_or(-1), 0);
  ASSERT_EQ(fixtures::run_program({"minisign", "-S", "-s", sec, "-m", package}).value_or(-1), 0);

  const std::string pub_file = fixtures::file_text(pub);
  const auto key = decode_minisign_public_key(testing::base64(pub_file));
  ASSERT_TRUE(key) << key.error();
  const std::string signature = fixtures::file_text(package.string() + ".minisig");
  EXPECT_TRUE(verify_minisign_signature(*key, signature, package));

  write_file(package, package_content + "!");
  EXPECT_FALSE(verify_minisign_signature(*key, signature, package));
}

TEST(MinisignTest, RefusesConfiguredKeysThatAreNoPublicKeyFile) {
  const SigningKey key = SigningKey::generate();
  const std::string file = key.public_key_file();
  const std::string key_line = file.substr(file.find('\n') + 1);
  const std::vector<std::pair<std::string, std::string>> refused = {
      {"empty", ""},
      {"not_base64", "not base64!"},
      {"key_line_only", testing::base64(key_line)},
      {"truncated_key", testing::base64(file.substr(0, file.size() - 10) + "\n")},
      {"signature_marker", testing::base64("untrusted comment: x\n" + testing::base64("ED" + std::string(40, 'k')) + "\n")},
      {"extra_line", testing::base64(file + "more\n")},
  };
  for (const auto& [name, text] : refused) EXPECT_FALSE(decode_minisign_public_key(text)) << name;
  // A key file without its last line feed is still the same key.
  const auto trimmed = decode_minisign_public_key(testing::base64(file.substr(0, file.size() - 1)));
  ASSERT_TRUE(trimmed);
  EXPECT_EQ(trimmed->key_id, key.key_id);
}

}  // namespace
}  // namespace velloran::framework::updater
