#include "framework/event_hub.h"

#include <algorithm>

namespace velloran::framework {

std::uint32_t EventHub::listen(std::string event, std::string window_label, std::uint32_t channel_id) {
  std::lock_guard lock(mutex_);
  std::uint32_t id = next_id_++;
  listeners_.push_back({id, std::move(event), std::move(window_label), channel_id});
  return id;
}

void EventHub::unlisten(std::string_view event, std::uint32_t id, std::string_view window_label) {
  std::lock_guard lock(mutex_);
  std::erase_if(listeners_, [&](const EventListener& l) {
    return l.id == id && l.event == event && l.window_label == window_label;
  });
}

void EventHub::forget_window(std::string_view window_label) {
  std::lock_guard lock(mutex_);
  std::erase_if(listeners_, [&](const EventListener& l) { return l.window_label == window_label; });
}

std::vector<EventListener> EventHub::listeners(std::string_view event,
                                               std::optional<std::string_view> window_label) const {
  std::lock_guard lock(mutex_);
  std::vector<EventListener> found;
  for (const auto& l : listeners_) {
    if (l.event == event && (!window_label || l.window_label == *window_label)) found.push_back(l);
  }
  return found;
}

void EventHub::hold(std::string topic, std::string event, Json payload) {
  std::lock_guard lock(mutex_);
  auto same_topic = std::ranges::find(held_, topic, &HeldEvent::topic);
  if (same_topic == held_.end()) {
    held_.push_back({std::move(topic), std::move(event), std::move(payload)});
  } else {
    same_topic->event = std::move(event);
    same_topic->payload = std::move(payload);
  }
}

std::optional<Json> EventHub::held(std::string_view event) const {
  std::lock_guard lock(mutex_);
  auto found = std::ranges::find(held_, event, &HeldEvent::event);
  if (found == held_.end()) return std::nullopt;
  return found->payload;
}

Json EventHub::message(const EventListener& listener, const Json& payload) {
  return Json{{"event", listener.event}, {"id", listener.id}, {"payload", payload}};
}

}  // namespace velloran::framework
