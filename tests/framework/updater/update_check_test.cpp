#include <gtest/gtest.h>

#include "commands/update_commands.h"
#include "shell_fake_app.h"
#include "framework/updater/updater.h"
#include "https_server.h"
#include "os/sim/sim_desktop.h"
#include "signing.h"
#include "process_slots.h"
#include "support/expected.h"

namespace velloran::commands {
namespace {

using fixtures::HttpsResponse;
using fixtures::HttpsServer;
using framework::Answer;
using framework::Json;

// check_for_updates_now through the real updater against the loopback update service.
struct ServiceCase {
  std::string name;
  std::optional<HttpsResponse> response;  // none: nothing listens any more
  Json found;                             // null: nothing found
  std::string failure;                    // the failure text's beginning
};

std::string description(std::string_view version) {
  return Json{{"version", version},
              {"pub_date", "2026-12-01T09:30:00Z"},
              {"notes", "Fixes"},
              {"url", "https://127.0.0.1/p"},
              {"signature", "sig"}}
      .dump();
}

std::vector<ServiceCase> service_cases() {
  return {
      {"no_content", HttpsResponse::text(204, ""), nullptr, ""},
      {"same_version", HttpsResponse::text(200, description("1.0.15")), nullptr, ""},
      {"older_version", HttpsResponse::text(200, description("1.0.2")), nullptr, ""},
      {"newer_version", HttpsResponse::text(200, description("1.0.16")),
       Json{{"current_version", "1.0.15"}, {"version", "1.0.16"}, {"date", "2026-12-01 09:30:00 +00:00"}, {"body", "Fixes"}},
       ""},
      {"unavailable", HttpsResponse::text(503, "busy"), nullptr, "Update check failed: http status 503"},
      {"closed_port", std::nullopt, nullptr, "Update check failed: network error: "},
  };
}

class UpdateServiceTest : public ::testing::TestWithParam<ServiceCase> {
 protected:
  UpdateServiceTest() { fixtures::empty_slots(update_state_slot(), last_notified_update_version_slot()); }
  ~UpdateServiceTest() override { fixtures::empty_slots(update_state_slot(), last_notified_update_version_slot()); }
};

TEST_P(UpdateServiceTest, CheckForUpdatesNowAnswersWhatTheServiceOffers) {
  const ServiceCase& row = GetParam();
  auto server = std::make_unique<HttpsServer>();
  const std::string path = "/api/updates/linux/" + std::string(framework::updater::update_arch()) + "/1.0.15";
  if (row.response) server->respond(path, *row.response);
  auto process = std::make_shared<os::sim::SimProcessInfo>();
  process->set_current_exe("/sim/app/velloran");
  UpdateServices services;
  services.make_updater = framework_updater_factory(
      {.active = true,
       .endpoints = {server->url("/api/updates/{{target}}/{{arch}}/{{current_version}}")},
       .pubkey = framework::updater::testing::SigningKey::generate().configured_key()},
      {process, false, server->ca_file()});
  services.show_toast = [](std::string_view, std::string_view) -> Expected<void, std::string> { return {}; };
  if (!row.response) server.reset();

  auto app = std::make_shared<fixtures::ShellFakeApp>();
  const Answer answer = check_for_updates_now(app, services);
  if (!row.failure.empty()) {
    ASSERT_FALSE(answer);
    EXPECT_TRUE(answer.error().starts_with(row.failure)) << answer.error();
    return;
  }
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(*answer, row.found);
  EXPECT_EQ(get_available_update(), Answer(row.found));
  const auto requests = server->requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].target, path);
}

INSTANTIATE_TEST_SUITE_P(Service, UpdateServiceTest, ::testing::ValuesIn(service_cases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace velloran::commands
