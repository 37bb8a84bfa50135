#include "framework/updater/page_commands.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <fstream>

#include "shell_fake_app.h"
#include "framework/plugins/updater_plugin.h"
#include "https_server.h"
#include "os/sim/sim_desktop.h"
#include "signing.h"
#include "support/expected.h"
#include "temp_dir.h"
#include "whole_file_bytes.h"

namespace velloran::framework::updater {
namespace {

using fixtures::HttpsResponse;
using fixtures::HttpsServer;
using testing::SigningKey;

const std::string old_executable = "#!/bin/sh\necho old velloran\n";
constexpr std::uint64_t package_length = 200'000;

Answer failure(std::string text) { return std::unexpected(std::move(text)); }

// The settings page's calls to the updater plug-in, answered by a real updater against the
// loopback service, installing into a temporary folder that stands in for the program's.
class UpdaterPageCommandsTest : public ::testing::Test {
 protected:
  UpdaterPageCommandsTest() {
    std::ofstream(exe_, std::ios::binary) << old_executable;
    auto package = HttpsResponse::generated(package_length);
    package.chunk_size = 9'000;
    server_.respond("/velloran-2.0.0", package);
    answer_check_with(R"(, "pub_date": "2026-12-01T09:30:00Z", "notes": "Fixes")");
    EXPECT_TRUE(app_.create_window(WindowOptions{.label = "settings"}));
  }

  void answer_check_with(std::string_view extra) {
    const std::string signature = key_.sign(HttpsServer::generated_bytes(0, package_length), "ED", testing::release_comment("2.0.0"));
    Json description{{"version", "2.0.0"}, {"url", server_.url("/velloran-2.0.0")}, {"signature", signature}};
    server_.respond(check_path(),
                    HttpsResponse::text(200, description.dump().insert(description.dump().size() - 1, extra)));
  }

  static std::string check_path() { return "/api/updates/linux/" + std::string(update_arch()) + "/1.0.15"; }

  void use_updater(Expected<Updater, std::string> updater) {
    auto plugin = std::make_shared<UpdaterPlugin>();
    plugin->set_backend(std::make_shared<UpdaterPageCommands>(app_, std::move(updater)));
    app_.router().add_plugin(plugin);
  }

  Expected<Updater, std::string> real_updater(const UpdaterConfig& config) {
    auto process = std::make_shared<os::sim::SimProcessInfo>();
    process->set_current_exe(exe_);
    return Updater::create(config, UpdaterEnvironment{process, false, server_.ca_file()});
  }

  UpdaterConfig config() const {
    return {.active = true,
            .endpoints = {server_.url("/api/updates/{{target}}/{{arch}}/{{current_version}}")},
            .pubkey = key_.configured_key()};
  }

  Answer call(std::string command, Json args = Json::object(), std::string label = "settings") {
    auto pending = app_.invoke("plugin:updater|" + command, std::move(args), std::move(label));
    EXPECT_FALSE(pending.answered()) << command << " ran on the calling thread";
    app_.run_tasks();
    return pending.answer();
  }

  std::uint32_t checked_handle() {
    auto handle = call("check");
    EXPECT_TRUE(handle && handle->is_object()) << (handle ? handle->dump() : handle.error());
    return handle && handle->is_object() ? handle->at("id").get<std::uint32_t>() : 0;
  }

  std::vector<std::filesystem::path> folder_entries() const {
    std::vector<std::filesystem::path> entries;
    for (const auto& entry : std::filesystem::directory_iterator(folder_.path())) entries.push_back(entry.path());
    return entries;
  }

  fixtures::TempDir folder_{"page-install"};
  std::filesystem::path exe_ = folder_.path() / "velloran";
  HttpsServer server_;
  SigningKey key_ = SigningKey::generate();
  fixtures::ShellFakeApp app_;
};

TEST_F(UpdaterPageCommandsTest, CheckAnswersAHandleOrNull) {
  use_updater(real_updater(config()));
  EXPECT_EQ(call("check"), Answer(Json{{"id", 1},
                                       {"currentVersion", "1.0.15"},
                                       {"version", "2.0.0"},
                                       {"date", "2026-12-01 09:30:00 +00:00"},
                                       {"body", "Fixes"}}));
  answer_check_with("");
  EXPECT_EQ(call("check"),
            Answer(Json{{"id", 2}, {"currentVersion", "1.0.15"}, {"version", "2.0.0"}, {"date", nullptr}, {"body", nullptr}}));
  server_.respond(check_path(), HttpsResponse::text(204, ""));
  EXPECT_EQ(call("check"), Answer(nullptr));
  server_.respond(check_path(), HttpsResponse::text(503, "busy"));
  EXPECT_EQ(call("check"), failure("http status 503"));
}

TEST_F(UpdaterPageCommandsTest, DownloadAndInstallReportsProgressToThePageChannelAndReplacesTheExecutable) {
  use_updater(real_updater(config()));
  const std::uint32_t id = checked_handle();
  EXPECT_EQ(call("download_and_install", Json{{"rid", id}, {"onEvent", 7u}}), Answer(nullptr));
  EXPECT_TRUE(fixtures::file_text(exe_) == HttpsServer::generated_bytes(0, package_length));
  EXPECT_EQ(folder_entries(), std::vector<std::filesystem::path>{exe_});

  const auto messages = app_.window("settings")->channel_messages();
  ASSERT_GE(messages.size(), 3u);
  EXPECT_EQ(messages.front().payload, (Json{{"event", "Started"}, {"data", {{"contentLength", package_length}}}}));
  EXPECT_EQ(messages.back().payload, (Json{{"event", "Finished"}}));
  std::uint64_t sum = 0;
  for (std::size_t i = 0; i < messages.size(); ++i) {
    EXPECT_EQ(messages[i].channel_id, 7u);
    if (i == 0 || i + 1 == messages.size()) continue;
    ASSERT_EQ(messages[i].payload.at("event"), "Progress") << i;
    sum += messages[i].payload.at("data").at("chunkLength").get<std::uint64_t>();
  }
  EXPECT_EQ(sum, package_length);
  // An installed update's handle is used up.
  EXPECT_EQ(call("download_and_install", Json{{"rid", id}, {"onEvent", 7u}}), failure(fmt::format("no update with id {}", id)));
}

TEST_F(UpdaterPageCommandsTest, DownloadKeepsTheVerifiedPackageUntilInstall) {
  use_updater(real_updater(config()));
  const std::uint32_t id = checked_handle();
  EXPECT_EQ(call("install", Json{{"rid", id}}), failure("the update has not been downloaded"));
  EXPECT_EQ(call("download", Json{{"rid", id}, {"onEvent", 3u}}), Answer(nullptr));
  EXPECT_TRUE(fixtures::file_text(exe_) == old_executable);
  EXPECT_EQ(call("install", Json{{"rid", id}}), Answer(nullptr));
  EXPECT_TRUE(fixtures::file_text(exe_) == HttpsServer::generated_bytes(0, package_length));
  EXPECT_EQ(folder_entries(), std::vector<std::filesystem::path>{exe_});
}

TEST_F(UpdaterPageCommandsTest, ARefusedPackageLeavesTheExecutableAndNoTemporaryFile) {
  use_updater(real_updater(config()));
  const std::uint32_t id = checked_handle();
  auto tampered = HttpsResponse::text(200, HttpsServer::generated_bytes(0, package_length));
  tampered.body[4321] ^= 1;
  server_.respond("/velloran-2.0.0", tampered);
  const auto answer = call("download_and_install", Json{{"rid", id}, {"onEvent", 1u}});
  ASSERT_FALSE(answer);
  EXPECT_TRUE(answer.error().starts_with("invalid update signature: ")) << answer.error();
  EXPECT_TRUE(fixtures::file_text(exe_) == old_executable);
  EXPECT_EQ(folder_entries(), std::vector<std::filesystem::path>{exe_});
}

TEST_F(UpdaterPageCommandsTest, BadCallsAreRefusedWithTheirReason) {
  use_updater(real_updater(config()));
  const std::uint32_t id = checked_handle();
  const struct {
    const char* command;
    Json args;
    std::string error;
  } rows[] = {
      {"download_and_install", Json{{"rid", 99u}, {"onEvent", 1u}}, "no update with id 99"},
      {"install", Json{{"rid", 99u}}, "no update with id 99"},
      {"download_and_install", Json{{"rid", id}},
       "invalid args `onEvent` for command `plugin:updater|download_and_install`: command "
       "plugin:updater|download_and_install missing required key onEvent"},
      {"download", Json{{"onEvent", 1u}},
       "invalid args `rid` for command `plugin:updater|download`: command plugin:updater|download missing required key "
       "rid"},
  };
  for (const auto& row : rows) EXPECT_EQ(call(row.command, row.args), failure(row.error)) << row.command;
  EXPECT_TRUE(fixtures::file_text(exe_) == old_executable);
}

TEST_F(UpdaterPageCommandsTest, AWindowWithoutTheGrantReachesNothing) {
  use_updater(real_updater(config()));
  auto pending = app_.invoke("plugin:updater|check", Json::object(), "stranger");
  app_.run_tasks();
  EXPECT_EQ(pending.answer(), failure("Command plugin:updater|check not allowed on window stranger"));
  EXPECT_TRUE(server_.requests().empty());
}

TEST_F(UpdaterPageCommandsTest, AnUpdaterThatCannotBeBuiltIsEveryCommandsAnswer) {
  UpdaterConfig without_key = config();
  without_key.pubkey.clear();
  use_updater(real_updater(without_key));
  for (const char* command : {"check", "download", "install", "download_and_install"}) {
    EXPECT_EQ(call(command, Json{{"rid", 1u}, {"onEvent", 1u}}), failure("no update public key is configured")) << command;
  }
  EXPECT_TRUE(server_.requests().empty());
}

}  // namespace
}  // namespace velloran::framework::updater
