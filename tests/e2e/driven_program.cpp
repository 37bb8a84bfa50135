#include "driven_program.h"

namespace velloran::e2e {

std::expected<std::unique_ptr<DrivenProgram>, std::string> DrivenProgram::start(
    const fixtures::DesktopSessionOptions& options) {
  std::unique_ptr<DrivenProgram> program(new DrivenProgram());
  auto desktop = fixtures::DesktopSession::start(options);
  if (!desktop) return std::unexpected(desktop.error());
  program->desktop_ = std::move(*desktop);
  auto driver = WebKitDriver::start(program->desktop_->environment());
  if (!driver) return std::unexpected(driver.error());
  program->driver_ = std::move(*driver);
  program->client_ = std::make_unique<WebDriverClient>(program->driver_->port());
  auto capabilities =
      program->client_->new_session(program_capabilities(fixtures::DesktopSession::program_path()));
  if (!capabilities) return std::unexpected("new session: " + capabilities.error());
  program->capabilities_ = std::move(*capabilities);
  return program;
}

std::expected<void, std::string> DrivenProgram::switch_to_page(const std::string& title) {
  auto handles = client_->window_handles();
  if (!handles) return std::unexpected(handles.error());
  std::vector<std::string> seen;
  for (const auto& handle : *handles) {
    if (!client_->switch_to_window(handle)) continue;
    auto shown = client_->title();
    if (shown && *shown == title) return {};
    seen.push_back(shown ? *shown : shown.error());
  }
  return std::unexpected("no page \"" + title + "\" among " + Json(seen).dump());
}

std::expected<void, std::string> DrivenProgram::xdotool(const std::vector<std::string>& arguments) {
  std::vector<std::string> argv{"xdotool"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  auto status = fixtures::run_program(argv, desktop_->environment());
  if (!status) return std::unexpected(status.error());
  if (*status != 0) return std::unexpected("xdotool ended with " + std::to_string(*status));
  return {};
}

}  // namespace velloran::e2e
