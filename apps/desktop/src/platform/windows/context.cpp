#include "platform/windows/context.h"

#include <algorithm>
#include <array>
#include <utility>

#include "os/image_file_name.h"
#include "services/text_unicode.h"
#include "support/log.h"
#include "support/utf16.h"

namespace velloran::platform::windows {

namespace {

constexpr std::string_view kTarget = "marvolen::platform::windows::context";
constexpr std::size_t kTitleBufferUnits = 512;
constexpr std::size_t kImagePathBufferUnits = 260;
constexpr std::array<std::string_view, 9> kBrowserNames = {"chrome", "firefox", "msedge", "edge", "brave",
                                                           "arc",    "chromium", "vivaldi", "opera"};

}  // namespace

bool is_browser_process(std::string_view process_name) {
  const std::string lowered = services::to_lower(process_name);
  return std::ranges::any_of(kBrowserNames, [&](std::string_view name) { return lowered.contains(name); });
}

AppResult<services::WindowContext> capture_foreground_context(const ContextCapture& capture) {
  if (!capture.windows) return std::unexpected(AppError::platform("No desktop windows to read"));
  os::DesktopWindows& windows = *capture.windows;
  auto window = windows.foreground_window();
  if (!window) return std::unexpected(AppError::platform("No foreground window found"));
  log::debug(kTarget, "[CONTEXT] Foreground window handle: 0x{:X}", *window);

  services::WindowContext context;
  std::u16string title = windows.window_text(*window, kTitleBufferUnits);
  if (!title.empty()) {
    context.window_title = support::utf16_to_utf8_lossy(title);
    log::debug(kTarget, "[CONTEXT] Window title: {}", support::log_value(context.window_title));
  } else {
    log::debug(kTarget, "[CONTEXT] Window has no title");
  }

  std::uint32_t process_id = windows.window_process_id(*window);
  if (process_id == 0) return std::unexpected(AppError::platform("Failed to get process ID"));
  log::debug(kTarget, "[CONTEXT] Process ID: {}", process_id);

  auto process = windows.open_process(process_id);
  if (!process) return std::unexpected(AppError::platform("Failed to open process: " + process.error()));
  auto image = (*process)->image_path(kImagePathBufferUnits);
  process->reset();
  if (!image) return std::unexpected(AppError::platform("Failed to query process name: " + image.error()));
  context.process_name = os::image_file_name(support::utf16_to_utf8_lossy(*image));
  log::debug(kTarget, "[CONTEXT] Process name: {}", support::log_value(context.process_name));

  if (is_browser_process(context.process_name)) {
    log::debug(kTarget, "[CONTEXT] Detected browser: {}", support::log_value(context.process_name));
    context.browser_url = extract_browser_url(capture, windows.window_process_id(*window));
  }
  context.captured_at = capture.clock->system_now();
  return context;
}

services::ContextSource context_source(ContextCapture capture) {
  const support::Clock* clock = capture.clock;
  return {[capture = std::move(capture)] { return capture_foreground_context(capture); }, clock};
}

std::optional<std::string> extract_browser_url(const ContextCapture& capture, std::uint32_t process_id) {
  log::debug(kTarget, "[CONTEXT] Attempting to extract URL from browser (PID: {})", process_id);
  auto [sender, receiver] = support::OneShot<AddressResult>::create();
  const auto deadline = std::chrono::steady_clock::now() + capture.address_wait;
  auto started = capture.lookups->start(
      [automation = capture.automation, process_id, sender = std::move(sender), deadline]() mutable {
        browser_url_thread(std::move(automation), process_id, std::move(sender), deadline);
      });
  if (!started) {
    log::warn(kTarget, "[CONTEXT] URL extraction failed: {}", started.error());
    return std::nullopt;
  }
  auto answer = receiver.recv_timeout(capture.address_wait);
  if (!answer) {
    log::warn(kTarget, "[CONTEXT] URL extraction timed out after 2 seconds");
    return std::nullopt;
  }
  if (!*answer) {
    log::warn(kTarget, "[CONTEXT] URL extraction failed: {}", answer->error().message());
    return std::nullopt;
  }
  if (!answer->value()) {
    log::debug(kTarget, "[CONTEXT] No URL found in address bar");
    return std::nullopt;
  }
  log::debug(kTarget, "[CONTEXT] Successfully extracted URL: {}", support::log_value(*answer->value()));
  return answer->value();
}

void browser_url_thread(std::shared_ptr<os::UiAutomation> automation, std::uint32_t process_id,
                        support::OneShot<AddressResult>::Sender sender, std::chrono::steady_clock::time_point deadline) {
  AddressResult result = automation ? read_address_bar_url(*automation, process_id, deadline)
                                    : AddressResult(std::unexpected(AppError::platform(
                                          "Failed to initialize UI Automation: no accessibility facility")));
  // Nobody listens any more when the caller gave up; the answer is dropped.
  (void)std::move(sender).send(std::move(result));
}

AddressResult read_address_bar_url(os::UiAutomation& automation, std::uint32_t process_id,
                                   std::chrono::steady_clock::time_point deadline) {
  auto fail = [](std::string text) -> AddressResult { return std::unexpected(AppError::platform(std::move(text))); };
  if (auto ready = automation.initialize_thread(); !ready) return fail("Failed to initialize COM: " + ready.error());
  auto session = automation.connect(deadline);
  if (!session) return fail("Failed to initialize UI Automation: " + session.error());
  auto root = (*session)->root();
  if (!root) return fail("Failed to get root element: " + root.error());
  auto window = (*session)->process_window(*root, process_id);
  if (!window) return fail("Failed to find window element: " + window.error());
  if (!*window) return fail("Failed to find window element: no element of the process");
  auto edit = (*session)->first_edit(**window);
  if (!edit || !*edit) {
    log::debug(kTarget, "[CONTEXT] Address bar not found: {}", edit ? std::string("no Edit control") : edit.error());
    return fail("Address bar not found");
  }
  auto value = (*session)->value(**edit);
  if (!value) return fail("Failed to get value property: " + value.error());
  if (auto* not_text = std::get_if<os::NotText>(&*value))
    return fail("Failed to get string value: " + not_text->description);

  std::string text = std::get<std::string>(*value);
  if (text.empty()) {
    log::debug(kTarget, "[CONTEXT] Address bar is empty");
    return std::optional<std::string>{};
  }
  if (!text.starts_with("http://") && !text.starts_with("https://")) text = "https://" + text;
  if (!text.contains('.') && !text.contains("localhost")) {
    log::debug(kTarget, "[CONTEXT] Value doesn't look like a URL: {}", support::log_value(text));
    return std::optional<std::string>{};
  }
  return std::optional<std::string>{std::move(text)};
}

}  // namespace velloran::platform::windows
