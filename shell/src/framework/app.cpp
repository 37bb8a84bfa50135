#include "framework/app.h"

#include "framework/event_name.h"

namespace velloran::framework {

Expected<void, std::string> deliver_event(const App& app, const EventHub& hub, std::string_view event,
                                               const Json& payload, std::optional<std::string_view> window_label) {
  if (auto valid = check_event_name(event); !valid) return valid;
  for (const auto& listener : hub.listeners(event, window_label)) {
    // A page that went away or cannot take the message does not stop the others.
    if (auto window = app.get_window(listener.window_label)) {
      (void)window->send_channel(listener.channel_id, EventHub::message(listener, payload));
    }
  }
  return {};
}

Expected<void, std::string> App::emit_held(std::string_view topic, std::string_view event, const Json& payload) {
  event_hub().hold(std::string(topic), std::string(event), payload);
  return emit(event, payload);
}

}  // namespace velloran::framework
