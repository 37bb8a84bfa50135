#pragma once
// Which page listens to which event. A listener is a channel of its page: an emission sends
// {event, id, payload} to it, so events and channel messages reach a page by one road.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/json.h"

namespace velloran::framework {

struct EventListener {
  std::uint32_t id;
  std::string event;
  std::string window_label;
  std::uint32_t channel_id;
};

class EventHub {
 public:
  // The listener's id, for unlisten.
  std::uint32_t listen(std::string event, std::string window_label, std::uint32_t channel_id);
  // Only the window that listened can remove its listener; another window's id changes nothing.
  void unlisten(std::string_view event, std::uint32_t id, std::string_view window_label);
  void forget_window(std::string_view window_label);

  // The listeners of an event, only those of one window when a label is given.
  std::vector<EventListener> listeners(std::string_view event, std::optional<std::string_view> window_label) const;

  static Json message(const EventListener& listener, const Json& payload);

  // The last event of a topic (a window's shown state, say), replaced by the topic's next one:
  // a page that starts listening to that event later is sent it, so it shows the current state
  // however late it registers.
  void hold(std::string topic, std::string event, Json payload);
  std::optional<Json> held(std::string_view event) const;

 private:
  struct HeldEvent {
    std::string topic;
    std::string event;
    Json payload;
  };
  mutable std::mutex mutex_;
  std::uint32_t next_id_ = 1;
  std::vector<EventListener> listeners_;
  std::vector<HeldEvent> held_;
};

}  // namespace velloran::framework
