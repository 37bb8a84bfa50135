#include "notifications.h"

#include "support/guarded.h"
#include "support/log.h"

namespace velloran::notifications {

namespace {

constexpr std::string_view kTarget = "marvolen::notifications";

support::Guarded<std::shared_ptr<os::ToastNotifier>>& notifier_slot() {
  static support::Guarded<std::shared_ptr<os::ToastNotifier>> slot;
  return slot;
}

Expected<void, std::string> show_under(const std::shared_ptr<os::ToastNotifier>& notifier, std::string_view app_id,
                                            std::string_view title, std::string_view message) {
  if (!notifier) return std::unexpected(std::string("no toast notifier is available"));
  return notifier->show(app_id, title, message);
}

}  // namespace

Expected<void, std::string> show_notification(std::string_view title, std::string_view message) {
  // Taken out of the slot so concurrent toasts do not wait on each other.
  const std::shared_ptr<os::ToastNotifier> notifier = *notifier_slot().lock_ignoring_poison();
  auto primary = show_under(notifier, kPrimaryAppId, title, message);
  if (primary) return {};
  log::warn(kTarget, "libnotify toast with app id '{}' failed: {}. Falling back to the toast without a desktop entry", kPrimaryAppId,
            primary.error());
  auto fallback = show_under(notifier, kFallbackAppId, title, message);
  if (fallback) return {};
  return std::unexpected(fmt::format("toast error: primary app id '{}' failed: {}; fallback failed: {}", kPrimaryAppId,
                                     primary.error(), fallback.error()));
}

Expected<void, std::string> show_notification_forward(std::string_view title, std::string_view message) {
  return show_notification(title, message);
}

void show_notification_or_log(std::string_view title, std::string_view message) {
  if (auto shown = show_notification(title, message); !shown)
    log::warn(kTarget, "Toast '{}' was not shown: {}", title, shown.error());
}

void set_toast_notifier(std::shared_ptr<os::ToastNotifier> notifier) {
  *notifier_slot().lock_ignoring_poison() = std::move(notifier);
}

}  // namespace velloran::notifications
