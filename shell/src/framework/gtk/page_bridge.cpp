#include "framework/gtk/page_bridge.h"

#include <fmt/format.h>

#include <cstdint>
#include <random>

#include "framework/json.h"

namespace velloran::framework::gtk {
namespace {

// Calls travel as one JSON text and come back as {"ok": value} or {"error": text}, so a page's
// failed call rejects with exactly the native error text.
constexpr std::string_view kBridge = R"JS((() => {
  const handler = window.webkit.messageHandlers.velloran;
  const token = TOKEN;
  const channels = new Map();
  let nextChannel = 1;
  function channel(onMessage) {
    const id = nextChannel++;
    channels.set(id, onMessage);
    return { id, close() { channels.delete(id); } };
  }
  async function invoke(cmd, args = {}) {
    const answer = JSON.parse(await handler.postMessage(JSON.stringify({ cmd, args, token })));
    if (Object.prototype.hasOwnProperty.call(answer, 'error')) throw answer.error;
    return answer.ok;
  }
  async function listen(event, onEvent) {
    const events = channel(onEvent);
    const eventId = await invoke('plugin:event|listen', { event, handler: events.id });
    return async () => {
      events.close();
      await invoke('plugin:event|unlisten', { event, eventId });
    };
  }
  function emit(event, payload) { return invoke('plugin:event|emit', { event, payload }); }
  function deliver(id, payload) {
    const onMessage = channels.get(id);
    if (onMessage) onMessage(payload);
  }
  Object.defineProperty(window, '__VELLORAN__', {
    value: Object.freeze({ label: LABEL, invoke, listen, emit, channel, __deliver: deliver }),
  });
})();
)JS";

}  // namespace

std::string page_bridge_script(std::string_view label, std::string_view token) {
  std::string script(kBridge);
  script.replace(script.find("TOKEN"), 5, Json(std::string(token)).dump());
  script.replace(script.find("LABEL"), 5, Json(std::string(label)).dump());
  return script;
}

std::string fresh_bridge_token() {
  std::random_device device;
  std::string token;
  for (int i = 0; i < 4; ++i) token += fmt::format("{:08x}", static_cast<std::uint32_t>(device()));
  return token;
}

}  // namespace velloran::framework::gtk
