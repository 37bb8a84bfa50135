#include "first_map_shapes.h"

#include <poll.h>
#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace velloran::fixtures {
namespace {

template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

}  // namespace

FirstMapShapes::FirstMapShapes(const std::string& display) {
  int screen_number = 0;
  xcb_connection_t* connection = xcb_connect(display.c_str(), &screen_number);
  if (xcb_connection_has_error(connection)) {
    xcb_disconnect(connection);
    return;
  }
  const xcb_query_extension_reply_t* shape = xcb_get_extension_data(connection, &xcb_shape_id);
  if (!shape || !shape->present) {
    xcb_disconnect(connection);
    return;
  }
  shape_events_ = shape->first_event;
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
  for (int i = 0; i < screen_number && screens.rem; ++i) xcb_screen_next(&screens);
  const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  Reply<xcb_generic_error_t> error(
      xcb_request_check(connection, xcb_change_window_attributes_checked(connection, screens.data->root,
                                                                         XCB_CW_EVENT_MASK, &mask)),
      &std::free);
  if (error) {
    xcb_disconnect(connection);
    return;
  }
  connection_ = connection;
  thread_ = std::thread([this] { watch(); });
}

FirstMapShapes::~FirstMapShapes() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  if (connection_) xcb_disconnect(connection_);
}

std::optional<ShapeAtMap> FirstMapShapes::at_first_map(unsigned long window) const {
  std::lock_guard lock(mutex_);
  auto found = at_map_.find(window);
  return found == at_map_.end() ? std::nullopt : std::optional(found->second);
}

// Events come in the server's order: the shape known when a map notice is read is the shape
// the window had when it was mapped.
void FirstMapShapes::watch() {
  while (!stop_) {
    Reply<xcb_generic_event_t> event(xcb_poll_for_event(connection_), &std::free);
    if (!event) {
      if (xcb_connection_has_error(connection_)) return;
      pollfd fd{xcb_get_file_descriptor(connection_), POLLIN, 0};
      poll(&fd, 1, 50);
      continue;
    }
    const int type = event->response_type & 0x7f;
    std::lock_guard lock(mutex_);
    if (type == XCB_CREATE_NOTIFY) {
      const xcb_window_t window = reinterpret_cast<xcb_create_notify_event_t*>(event.get())->window;
      xcb_shape_select_input(connection_, window, 1);
      // Anything set before the selection took effect is read here; later changes come as events.
      Reply<xcb_shape_query_extents_reply_t> extents(
          xcb_shape_query_extents_reply(connection_, xcb_shape_query_extents(connection_, window), nullptr),
          &std::free);
      if (extents)
        now_[window] = {extents->bounding_shaped != 0, extents->bounding_shape_extents_width,
                        extents->bounding_shape_extents_height};
    } else if (type == shape_events_ + XCB_SHAPE_NOTIFY) {
      const auto* notice = reinterpret_cast<xcb_shape_notify_event_t*>(event.get());
      if (notice->shape_kind == XCB_SHAPE_SK_BOUNDING)
        now_[notice->affected_window] = {notice->shaped != 0, notice->extents_width, notice->extents_height};
    } else if (type == XCB_MAP_NOTIFY) {
      const xcb_window_t window = reinterpret_cast<xcb_map_notify_event_t*>(event.get())->window;
      if (!at_map_.contains(window) && now_.contains(window)) at_map_[window] = now_[window];
    }
  }
}

}  // namespace velloran::fixtures
