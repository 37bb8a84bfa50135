#include "framework/updater/updater.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "https_server.h"
#include "os/sim/sim_desktop.h"
#include "signing.h"
#include "temp_dir.h"
#include "whole_file_bytes.h"

namespace velloran::framework::updater {
namespace {

using fixtures::HttpsResponse;
using fixtures::HttpsServer;
using testing::release_comment;
using testing::SigningKey;

const std::string endpoint_path = "/api/updates/{{target}}/{{arch}}/{{current_version}}";

std::string expected_check_path() { return "/api/updates/linux/" + std::string(update_arch()) + "/1.0.15"; }

UpdaterEnvironment environment_for(const HttpsServer& server, std::filesystem::path exe = "/sim/app/velloran",
                                   bool portable = false) {
  auto process = std::make_shared<os::sim::SimProcessInfo>();
  process->set_current_exe(std::move(exe));
  return UpdaterEnvironment{process, portable, server.ca_file()};
}

UpdaterConfig config_for(std::string endpoint, std::string key) {
  return UpdaterConfig{.active = true, .endpoints = {std::move(endpoint)}, .pubkey = std::move(key)};
}

TEST(UpdaterConfigTest, BuildingAnUpdaterNeedsAnHttpsEndpointAndAKeyFile) {
  const SigningKey key = SigningKey::generate();
  const std::string good_endpoint = "https://updates.example.invalid" + endpoint_path;
  struct Row {
    std::string name;
    UpdaterConfig config;
    std::string error;  // empty: built
  };
  const std::vector<Row> rows = {
      {"the_build_default", updater_config_from_build_settings(), "no update public key is configured"},
      {"no_endpoint", config_for("", key.configured_key()), "no update endpoint is configured"},
      {"no_endpoint_list", {.active = true, .endpoints = {}, .pubkey = key.configured_key()},
       "no update endpoint is configured"},
      {"not_active", {.active = false, .endpoints = {good_endpoint}, .pubkey = key.configured_key()},
       "the updater is not active"},
      {"plain_http", config_for("http://updates.example.invalid/x", key.configured_key()),
       "the update endpoint must use https"},
      {"a_later_endpoint_plain_http",
       {.active = true, .endpoints = {good_endpoint, "http://updates.example.invalid/x"}, .pubkey = key.configured_key()},
       "the update endpoint must use https"},
      {"no_key", config_for(good_endpoint, ""), "no update public key is configured"},
      {"key_not_base64", config_for(good_endpoint, "RWQ not a key"), "the update public key is invalid"},
      {"bare_key_line", config_for(good_endpoint, key.public_key_file().substr(key.public_key_file().find('\n') + 1)),
       "the update public key is invalid"},
      {"usable", config_for(good_endpoint, key.configured_key()), ""},
  };
  for (const Row& row : rows) {
    auto updater = Updater::create(row.config, UpdaterEnvironment{std::make_shared<os::sim::SimProcessInfo>(), false, {}});
    if (row.error.empty()) {
      EXPECT_TRUE(updater) << row.name << ": " << updater.error();
    } else {
      ASSERT_FALSE(updater) << row.name;
      EXPECT_TRUE(updater.error().starts_with(row.error)) << row.name << ": " << updater.error();
    }
  }
  EXPECT_EQ(updater_config_from_build_settings().endpoints,
            std::vector<std::string>{"https://updates.velloran.invalid/api/updates/{{target}}/{{arch}}/{{current_version}}"});
  EXPECT_TRUE(updater_config_from_build_settings().active);
}

std::string description(std::string_view version, std::string_view extra = R"(, "pub_date": "2026-12-01T09:30:00+01:00", "notes": "Fixes")") {
  return std::string(R"({"version": ")") + std::string(version) + R"(", "url": "https://127.0.0.1/p", "signature": "sig")" +
         std::string(extra) + "}";
}

struct CheckCase {
  std::string name;
  HttpsResponse response;
  // A found version, or (with an empty version) none; or the failure text's beginning.
  std::string version;
  std::string failure;
};

std::vector<CheckCase> check_cases() {
  return {
      {"no_content", HttpsResponse::text(204, ""), "", ""},
      {"same_version", HttpsResponse::text(200, description("1.0.15")), "", ""},
      {"older_version", HttpsResponse::text(200, description("1.0.9")), "", ""},
      {"pre_release_of_the_running_version", HttpsResponse::text(200, description("1.0.15-rc.1")), "", ""},
      {"build_metadata_only", HttpsResponse::text(200, description("1.0.15+1")), "", ""},
      {"newer_patch", HttpsResponse::text(200, description("1.0.16")), "1.0.16", ""},
      {"newer_minor_with_fewer_digits", HttpsResponse::text(200, description("1.1.0")), "1.1.0", ""},
      {"unavailable", HttpsResponse::text(503, "busy"), "", "http status 503"},
      {"not_found", HttpsResponse::text(404, ""), "", "http status 404"},
      {"other_success_status", HttpsResponse::text(202, ""), "", "http status 202"},
      {"not_json", HttpsResponse::text(200, "<html>"), "", "invalid update description: not JSON"},
      {"not_an_object", HttpsResponse::text(200, "[1]"), "", "invalid update description: "},
      {"bad_version", HttpsResponse::text(200, description("1.0")), "", "invalid update description: version"},
      {"bad_date", HttpsResponse::text(200, description("1.0.16", R"(, "pub_date": "yesterday")")), "",
       "invalid update description: pub_date"},
      {"plain_http_package",
       HttpsResponse::text(200, R"({"version": "2.0.0", "url": "http://127.0.0.1/p", "signature": "s"})"), "",
       "invalid update description: url must use https"},
      {"no_signature", HttpsResponse::text(200, R"({"version": "2.0.0", "url": "https://127.0.0.1/p"})"), "",
       "invalid update description: missing signature"},
      {"cut_off", [] {
         HttpsResponse response = HttpsResponse::text(200, description("1.0.16"));
         response.cut_after = 10;
         return response;
       }(), "", "network error: "},
  };
}

class CheckTest : public ::testing::TestWithParam<CheckCase> {};

TEST_P(CheckTest, AsksWithTargetArchAndVersionAndReadsTheAnswer) {
  const CheckCase& row = GetParam();
  HttpsServer server;
  server.respond(expected_check_path(), row.response);
  const SigningKey key = SigningKey::generate();
  auto updater = Updater::create(config_for(server.url(endpoint_path), key.configured_key()), environment_for(server));
  ASSERT_TRUE(updater) << updater.error();

  const auto found = updater->check();
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].target, expected_check_path());
  if (!row.failure.empty()) {
    ASSERT_FALSE(found);
    EXPECT_TRUE(found.error().starts_with(row.failure)) << found.error();
    return;
  }
  ASSERT_TRUE(found) << found.error();
  if (row.version.empty()) {
    EXPECT_FALSE(found->has_value());
    return;
  }
  ASSERT_TRUE(found->has_value());
  EXPECT_EQ((*found)->current_version, "1.0.15");
  EXPECT_EQ((*found)->version, row.version);
  ASSERT_TRUE((*found)->date);
  EXPECT_EQ((*found)->date->text(), "2026-12-01 09:30:00 +01:00");
  EXPECT_EQ((*found)->body, "Fixes");
  EXPECT_EQ((*found)->download_url, "https://127.0.0.1/p");
  EXPECT_EQ((*found)->signature, "sig");
}

INSTANTIATE_TEST_SUITE_P(Checks, CheckTest, ::testing::ValuesIn(check_cases()),
                         [](const auto& info) { return info.param.name; });

TEST(UpdaterCheckTest, OnThisMachineAsksForLinuxOnItsArchitecture) {
#if defined(__x86_64__)
  EXPECT_EQ(expected_check_path(), "/api/updates/linux/x86_64/1.0.15");
#elif defined(__aarch64__)
  EXPECT_EQ(expected_check_path(), "/api/updates/linux/aarch64/1.0.15");
#endif
}

TEST(UpdaterCheckTest, AnUpdateWithoutDateOrNotesHasNeither) {
  HttpsServer server;
  server.respond(expected_check_path(), HttpsResponse::text(200, description("1.0.16", R"(, "notes": null)")));
  auto updater = Updater::create(config_for(server.url(endpoint_path), SigningKey::generate().configured_key()),
                                 environment_for(server));
  ASSERT_TRUE(updater);
  const auto found = updater->check();
  ASSERT_TRUE(found && found->has_value());
  EXPECT_FALSE((*found)->date);
  EXPECT_FALSE((*found)->body);
}

TEST(UpdaterCheckTest, PortableModeFindsNothingWithoutAsking) {
  HttpsServer server;
  server.respond(expected_check_path(), HttpsResponse::text(200, description("9.0.0")));
  auto updater = Updater::create(config_for(server.url(endpoint_path), SigningKey::generate().configured_key()),
                                 environment_for(server, "/sim/app/velloran", true));
  ASSERT_TRUE(updater);
  const auto found = updater->check();
  ASSERT_TRUE(found);
  EXPECT_FALSE(found->has_value());
  EXPECT_TRUE(server.requests().empty());
}

TEST(UpdaterCheckTest, AClosedPortIsANetworkError) {
  std::string endpoint;
  std::filesystem::path ca;
  auto gone = std::make_unique<HttpsServer>();
  endpoint = gone->url(endpoint_path);
  const UpdaterEnvironment environment = environment_for(*gone);
  gone.reset();
  auto updater = Updater::create(config_for(endpoint, SigningKey::generate().configured_key()), environment);
  ASSERT_TRUE(updater);
  const auto found = updater->check();
  ASSERT_FALSE(found);
  EXPECT_TRUE(found.error().starts_with("network error: ")) << found.error();
}

TEST(UpdaterCheckTest, TheEndpointsAreAskedInOrderUntilOneAnswers) {
  HttpsServer server;
  server.respond(expected_check_path(), HttpsResponse::text(200, description("1.0.16")));
  const std::string closed = [] { return HttpsServer().url(endpoint_path); }();
  UpdaterConfig config{.active = true,
                       .endpoints = {closed, server.url(endpoint_path)},
                       .pubkey = SigningKey::generate().configured_key()};
  auto updater = Updater::create(config, environment_for(server));
  ASSERT_TRUE(updater);
  const auto found = updater->check();
  ASSERT_TRUE(found) << found.error();
  ASSERT_TRUE(found->has_value());
  EXPECT_EQ((*found)->version, "1.0.16");

  config.endpoints = {server.url("/elsewhere"), closed};
  auto failing = Updater::create(config, environment_for(server));
  ASSERT_TRUE(failing);
  const auto last = failing->check();
  ASSERT_FALSE(last);
  EXPECT_TRUE(last.error().starts_with("network error: ")) << last.error();
}

// --- Installation ---

const std::string old_executable = "#!/bin/sh\necho old velloran\n";


struct InstallCase {
  std::string name;
  // What the server sends for the package; the update's signature is made over `signed_bytes`.
  HttpsResponse package;
  std::string signed_bytes;
  enum class Signer { Release, Other, None } signer = Signer::Release;
  bool installed = false;
  // What the release's trusted comment says, and what the service offers.
  std::string trusted_comment = release_comment("2.0.0");
  std::string offered = "2.0.0";
  std::uint64_t largest_package = kLargestPackage;
  std::string failure = "";  // the beginning of the refusal, when it matters
};

std::vector<InstallCase> install_cases() {
  using enum InstallCase::Signer;
  const std::string package = HttpsServer::generated_bytes(0, 300'000);
  HttpsResponse served = HttpsResponse::generated(300'000);
  served.chunk_size = 7'000;
  HttpsResponse cut = served;
  cut.cut_after = 150'000;
  HttpsResponse tampered = HttpsResponse::text(200, package);
  tampered.body[1234] ^= 1;
  HttpsResponse unannounced = served;
  unannounced.announce_length = false;
  const std::string refused = "invalid update signature: ";
  return {
      {"signed", served, package, Release, true},
      {"tampered", tampered, package, Release, false},
      {"unsigned", served, package, None, false},
      {"signed_by_another_key", served, package, Other, false},
      {"cut_off", cut, package, Release, false},
      {"not_found", HttpsResponse::text(404, "gone"), package, Release, false},
      {"an_old_release_offered_as_newer", served, package, Release, false, release_comment("1.0.9"), "2.0.0",
       kLargestPackage, refused + "the signed package is version 1.0.9, not the offered 2.0.0"},
      {"the_running_version_itself", served, package, Release, false, release_comment("1.0.15"), "1.0.15",
       kLargestPackage, refused + "the signed version 1.0.15 is not newer than the running 1.0.15"},
      {"built_for_another_target", served, package, Release, false, release_comment("2.0.0", "windows-x86_64"),
       "2.0.0", kLargestPackage, refused + "the signed package is for windows-x86_64"},
      {"a_comment_without_version", served, package, Release, false, "timestamp:1765000000\tfile:velloran", "2.0.0",
       kLargestPackage, refused + "the signed package names no version"},
      {"two_versions_in_one_comment", served, package, Release, false, release_comment("2.0.0") + "\tversion:1.0.9",
       "2.0.0", kLargestPackage, refused + "the signed package names no version"},
      {"announced_larger_than_the_limit", served, package, Release, false, release_comment("2.0.0"), "2.0.0", 100'000,
       "the update package is larger than 100000 bytes"},
      {"unannounced_larger_than_the_limit", unannounced, package, Release, false, release_comment("2.0.0"), "2.0.0",
       100'000, "the update package is larger than 100000 bytes"},
      {"unannounced_within_the_limit", unannounced, package, Release, true},
  };
}

class InstallTest : public ::testing::TestWithParam<InstallCase> {};

TEST_P(InstallTest, ReplacesTheExecutableOnlyWithAVerifiedPackage) {
  const InstallCase& row = GetParam();
  fixtures::TempDir folder("install");
  const auto exe = folder.path() / "velloran";
  std::ofstream(exe, std::ios::binary) << old_executable;
  std::filesystem::permissions(exe, std::filesystem::perms(0700));

  HttpsServer server;
  server.respond("/velloran-2.0.0", row.package);
  const SigningKey release = SigningKey::generate();
  const SigningKey other = SigningKey::generate();
  UpdaterEnvironment environment = environment_for(server, exe);
  environment.largest_package = row.largest_package;
  auto updater = Updater::create(config_for(server.url(endpoint_path), release.configured_key()), environment);
  ASSERT_TRUE(updater);

  Update update{"1.0.15", row.offered, {}, {}, server.url("/velloran-2.0.0"), ""};
  if (row.signer == InstallCase::Signer::Release) update.signature = release.sign(row.signed_bytes, "ED", row.trusted_comment);
  if (row.signer == InstallCase::Signer::Other) update.signature = other.sign(row.signed_bytes, "ED", row.trusted_comment);

  std::vector<DownloadEvent> events;
  const auto installed = updater->download_and_install(update, [&](const DownloadEvent& e) { events.push_back(e); });

  std::vector<std::filesystem::path> left;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path())) left.push_back(entry.path());
  EXPECT_EQ(left, std::vector<std::filesystem::path>{exe}) << "a temporary file was left behind";

  if (!row.installed) {
    ASSERT_FALSE(installed);
    EXPECT_TRUE(installed.error().starts_with(row.failure)) << installed.error();
    std::uint64_t received = 0;
    for (const auto& event : events)
      if (const auto* progress = std::get_if<DownloadProgress>(&event)) received += progress->chunk_length;
    EXPECT_LE(received, row.largest_package) << "the body was taken past the limit";
    EXPECT_TRUE(fixtures::file_text(exe) == old_executable);
    EXPECT_EQ(std::filesystem::status(exe).permissions(), std::filesystem::perms(0700));
    return;
  }
  ASSERT_TRUE(installed) << installed.error();
  EXPECT_TRUE(fixtures::file_text(exe) == row.signed_bytes);
  struct stat info {};
  ASSERT_EQ(::stat(exe.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0755u);

  ASSERT_GE(events.size(), 3u);
  ASSERT_TRUE(std::holds_alternative<DownloadStarted>(events.front()));
  if (row.package.announce_length) {
    EXPECT_EQ(std::get<DownloadStarted>(events.front()).content_length, row.signed_bytes.size());
  }
  EXPECT_TRUE(std::holds_alternative<DownloadFinished>(events.back()));
  std::uint64_t sum = 0;
  for (size_t i = 1; i + 1 < events.size(); ++i) {
    ASSERT_TRUE(std::holds_alternative<DownloadProgress>(events[i])) << i;
    sum += std::get<DownloadProgress>(events[i]).chunk_length;
  }
  EXPECT_EQ(sum, row.signed_bytes.size());
}

INSTANTIATE_TEST_SUITE_P(Installs, InstallTest, ::testing::ValuesIn(install_cases()),
                         [](const auto& info) { return info.param.name; });

TEST(InstallTest, ASecondInstallGoesToThePathReadWhenTheUpdaterWasMade) {
  fixtures::TempDir folder("install-twice");
  const auto exe = folder.path() / "velloran";
  std::ofstream(exe, std::ios::binary) << old_executable;
  HttpsServer server;
  server.respond("/p", HttpsResponse::generated(1000));
  const SigningKey key = SigningKey::generate();
  auto process = std::make_shared<os::sim::SimProcessInfo>();
  process->set_current_exe(exe);
  auto updater = Updater::create(config_for(server.url(endpoint_path), key.configured_key()),
                                 UpdaterEnvironment{process, false, server.ca_file()});
  ASSERT_TRUE(updater);
  const Update update{"1.0.15", "2.0.0", {}, {}, server.url("/p"), key.sign(HttpsServer::generated_bytes(0, 1000), "ED", release_comment("2.0.0"))};
  ASSERT_TRUE(updater->download_and_install(update, {}));
  // Once replaced, the running process's own link names the deleted file.
  process->set_current_exe(std::filesystem::path(exe.string() + " (deleted)"));
  ASSERT_TRUE(updater->download_and_install(update, {}));
  std::vector<std::filesystem::path> left;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path())) left.push_back(entry.path());
  EXPECT_EQ(left, std::vector<std::filesystem::path>{exe});
}

TEST(InstallTest, AFolderThatCannotTakeTheFileFailsBeforeAnyRequest) {
  fixtures::TempDir folder("install-blocked");
  // Tests run as root, so permissions stop nothing: a path through a regular file does.
  const auto not_a_folder = folder.path() / "file";
  std::ofstream(not_a_folder) << "x";
  HttpsServer server;
  server.respond("/p", HttpsResponse::generated(1000));
  const SigningKey key = SigningKey::generate();
  auto updater = Updater::create(config_for(server.url(endpoint_path), key.configured_key()),
                                 environment_for(server, not_a_folder / "velloran"));
  ASSERT_TRUE(updater);
  int events = 0;
  const auto installed = updater->download_and_install(
      Update{"1.0.15", "2.0.0", {}, {}, server.url("/p"), key.sign(HttpsServer::generated_bytes(0, 1000), "ED", release_comment("2.0.0"))},
      [&](const DownloadEvent&) { ++events; });
  ASSERT_FALSE(installed);
  EXPECT_TRUE(server.requests().empty());
  EXPECT_EQ(events, 0);
  EXPECT_EQ(fixtures::file_text(not_a_folder), "x");
}

}  // namespace
}  // namespace velloran::framework::updater
