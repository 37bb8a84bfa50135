#pragma once
// What the user is looking at, read at one moment: the foreground window's title, the file
// name of its process and, for a browser, the address in its address bar. The address is read
// through the accessibility tree on a short-lived thread of its own that the caller waits for
// a bounded time, so a browser that does not answer costs a dictation a short delay, never
// its context. The capture owns those threads: the last copy of it joins them.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "errors.h"
#include "os/desktop_windows.h"
#include "os/ui_automation.h"
#include "services/context_source.h"
#include "services/window_context.h"
#include "support/channel.h"
#include "support/clock.h"
#include "support/owned_threads.h"

namespace velloran::platform::windows {

struct ContextCapture {
  std::shared_ptr<os::DesktopWindows> windows;
  std::shared_ptr<os::UiAutomation> automation;
  const support::Clock* clock = nullptr;  // required
  // How long the caller waits for the address.
  std::chrono::milliseconds address_wait{2000};
  // The address threads, shared by the copies of this capture.
  std::shared_ptr<support::OwnedThreads> lookups = std::make_shared<support::OwnedThreads>();
};

AppResult<services::WindowContext> capture_foreground_context(const ContextCapture& capture);

// The context service's source: capture_foreground_context on this capture, and its clock.
services::ContextSource context_source(ContextCapture capture);

// Never fails: every trouble on the way means no address.
std::optional<std::string> extract_browser_url(const ContextCapture& capture, std::uint32_t process_id);

using AddressResult = AppResult<std::optional<std::string>>;
// The read gives up at the deadline: the thread never outlives the wait by more than a call.
void browser_url_thread(std::shared_ptr<os::UiAutomation> automation, std::uint32_t process_id,
                        support::OneShot<AddressResult>::Sender sender, std::chrono::steady_clock::time_point deadline);

AddressResult read_address_bar_url(os::UiAutomation& automation, std::uint32_t process_id,
                                   std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::now() +
                                                                                    std::chrono::seconds(2));

// Whether the process name (lower-cased) names a browser.
bool is_browser_process(std::string_view process_name);

}  // namespace velloran::platform::windows
