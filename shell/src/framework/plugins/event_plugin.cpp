#include "framework/plugins/event_plugin.h"

#include "framework/event_name.h"
#include "framework/plugins/plugin_args.h"
#include "support/expected.h"

namespace velloran::framework {
namespace {

using Result = Expected<Json, std::string>;

Result listen(const App& app, EventHub& hub, const Invocation& call) {
  auto event = string_arg(call.args, "event", call.command);
  if (!event) return forward_error(event);
  if (auto valid = check_event_name(*event); !valid) return forward_error(valid);
  auto channel = id_arg(call.args, "handler", call.command);
  if (!channel) return forward_error(channel);
  const std::uint32_t id = hub.listen(*event, call.window_label, *channel);
  // The page's channel exists before it asks, so the held state reaches it ahead of the answer.
  if (auto payload = hub.held(*event)) {
    if (auto window = app.get_window(call.window_label))
      (void)window->send_channel(*channel, EventHub::message({id, *event, call.window_label, *channel}, *payload));
  }
  return id;
}

Result unlisten(EventHub& hub, const Invocation& call) {
  auto event = string_arg(call.args, "event", call.command);
  if (!event) return forward_error(event);
  auto id = id_arg(call.args, "eventId", call.command);
  if (!id) return forward_error(id);
  hub.unlisten(*event, *id, call.window_label);
  return nullptr;
}

Result emit(App& app, const Invocation& call, bool to_window) {
  auto event = string_arg(call.args, "event", call.command);
  if (!event) return forward_error(event);
  Json payload = call.args.value("payload", Json());
  Expected<void, std::string> sent;
  if (to_window) {
    auto target = string_arg(call.args, "target", call.command);
    if (!target) return forward_error(target);
    sent = app.emit_to(*target, *event, payload);
  } else {
    sent = app.emit(*event, payload);
  }
  if (!sent) return forward_error(sent);
  return nullptr;
}

}  // namespace

bool EventPlugin::handle(std::string_view command, Invocation& call) {
  Result result;
  if (command == "listen") {
    result = listen(app_, hub_, call);
  } else if (command == "unlisten") {
    result = unlisten(hub_, call);
  } else if (command == "emit" || command == "emit_to") {
    result = emit(app_, call, command == "emit_to");
  } else {
    return false;
  }
  call.responder.answer(std::move(result));
  return true;
}

}  // namespace velloran::framework
