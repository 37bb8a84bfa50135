#include "driven_program.h"

#include "sim_audio_system.h"

namespace velloran::e2e {

Expected<std::unique_ptr<DrivenProgram>, std::string> DrivenProgram::start(
    const fixtures::DesktopSessionOptions& options) {
  std::unique_ptr<DrivenProgram> program(new DrivenProgram());
  auto desktop = fixtures::DesktopSession::start(options);
  if (!desktop) return forward_error(desktop);
  program->desktop_ = std::move(*desktop);
  auto driver = WebKitDriver::start(program->desktop_->environment());
  if (!driver) return forward_error(driver);
  program->driver_ = std::move(*driver);
  program->client_ = std::make_unique<WebDriverClient>(program->driver_->port());
  auto capabilities =
      program->client_->new_session(program_capabilities(fixtures::DesktopSession::program_path()));
  if (!capabilities) return std::unexpected("new session: " + capabilities.error());
  program->capabilities_ = std::move(*capabilities);
  return program;
}

Expected<void, std::string> DrivenProgram::switch_to_page(const std::string& title) {
  auto handles = client_->window_handles();
  if (!handles) return forward_error(handles);
  std::vector<std::string> seen;
  for (const auto& handle : *handles) {
    if (!client_->switch_to_window(handle)) continue;
    auto shown = client_->title();
    if (shown && *shown == title) return {};
    seen.push_back(shown ? *shown : shown.error());
  }
  return std::unexpected("no page \"" + title + "\" among " + Json(seen).dump());
}

Expected<void, std::string> DrivenProgram::xdotool(const std::vector<std::string>& arguments) {
  std::vector<std::string> argv{"xdotool"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  auto status = fixtures::run_program(argv, desktop_->environment());
  if (!status) return forward_error(status);
  if (*status != 0) return std::unexpected("xdotool ended with " + std::to_string(*status));
  return {};
}

Expected<void, std::string> DrivenProgram::hotkey(bool down) {
  return xdotool({down ? "keydown" : "keyup", "Control_R"});
}

Expected<void, std::string> DrivenProgram::speak() {
  constexpr auto rate = fixtures::PulseDaemon::kMicrophoneRate;
  return desktop_->feed_microphone(fixtures::tone(rate, rate, 1, 0.5f));
}

}  // namespace velloran::e2e
