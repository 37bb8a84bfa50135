#include "logging/support_message.h"

#include <fmt/format.h>

#include "logging/build_info.h"
#include "logging/diagnostics_folder.h"
#include "logging/percent_encoding.h"
#include "support/expected.h"
#include "support/log.h"
#include "support/time_format.h"
#include "support/utf8.h"

namespace velloran::logging {

namespace fs = std::filesystem;

namespace {

// The desktop's mailto handlers in the order tried: xdg-email hands the address to the user's
// mail program, xdg-open to whatever handles mailto addresses.
constexpr const char* kMailHandler = "xdg-email";
constexpr const char* kMailFallback = "xdg-open";

// A handler that cannot serve says so at once; one still running after this has handed the
// draft on, or is the mail program itself (a terminal mail client stays until it is closed), and
// is not waited for.
constexpr std::chrono::milliseconds kHandlerWatch{2000};

// Outside the diagnostics folder every path gets the same answer whether or not something is
// there; inside it a missing archive is told apart.
TextResult<fs::path> exported_file(std::string_view path, const AppDataDirFn& app_data_dir, std::string_view missing) {
  auto location = diagnostics_location(fs::path(path), app_data_dir);
  if (!location) return forward_error(location);
  std::error_code ec;
  if (!fs::exists(*location, ec)) return std::unexpected(std::string(missing));
  return exported_diagnostics_file(*location, app_data_dir);
}

}  // namespace

std::string support_message_body(std::string_view archive_path, std::chrono::system_clock::time_point generated) {
  return fmt::format(
      "Hello,\n\nPlease review my diagnostics report.\n\nArchive path:\n{}\n\n"
      "I will attach the exported archive from this path.\n\nGenerated: {}\nApp version: {}\n",
      archive_path, support::format_rfc3339(generated, support::Rfc3339Offset::Local), app_version());
}

std::string support_mailto(std::string_view recipient, std::string_view subject, std::string_view body) {
  return "mailto:" + percent_encode(recipient) + "?subject=" + percent_encode(subject) + "&body=" + percent_encode(body);
}

TextResult<void> prepare_diagnostics_email(std::string_view path, const SupportMessageContext& context) {
  std::string_view trimmed = support::trim_white_space(path);
  if (trimmed.empty()) return std::unexpected(std::string("Diagnostics path is empty. Export diagnostics first."));
  auto file = exported_file(trimmed, context.app_data_dir, "Diagnostics archive not found. Please export again.");
  if (!file) return forward_error(file);

  // The archive found, not the page's text: what a page wrote around a path that still leads there
  // stays out of the draft.
  std::string address =
      support_mailto(context.recipient, kSupportSubject, support_message_body(file->string(), context.clock.system_now()));
  auto handled = context.launcher.start_watched(kMailHandler, {address}, kHandlerWatch);
  if (handled && (!*handled || **handled == 0)) return {};
  if (!handled)
    log::warn(kLogTarget, "Failed to launch xdg-email for mailto URL: {}", handled.error());
  else
    log::warn(kLogTarget, "Failed to open default mail app via xdg-email (exit: {})", **handled);

  auto fallback = context.launcher.start_watched(kMailFallback, {address}, kHandlerWatch);
  if (!fallback)
    return std::unexpected("Failed to open default mail app. Configure a default email client and try again: " +
                           fallback.error());
  if (*fallback && **fallback != 0)
    return std::unexpected(fmt::format(
        "Failed to open default mail app (xdg-open exit code: {}). Configure a default email client and try again.",
        **fallback));
  return {};
}

TextResult<void> open_exported_diagnostics_folder(std::string_view path, const AppDataDirFn& app_data_dir,
                                                  os::Launcher& launcher) {
  std::string_view trimmed = support::trim_white_space(path);
  if (trimmed.empty()) return std::unexpected(std::string("Exported diagnostics path is empty."));
  auto file = exported_file(trimmed, app_data_dir, "Exported diagnostics path does not exist.");
  if (!file) return forward_error(file);
  // File managers here have no common way to select one file, so its folder is opened.
  if (auto opened = launcher.open_path(file->parent_path()); !opened)
    return std::unexpected("Failed to open exported diagnostics with xdg-open: " + opened.error());
  return {};
}

}  // namespace velloran::logging
