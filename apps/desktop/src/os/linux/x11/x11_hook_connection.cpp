#include "os/linux/x11/x11_hook_connection.h"

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

#include <algorithm>
#include <cstring>

#include <fmt/format.h>

#include "os/linux/x11/log_targets.h"
#include "os/synthetic_input.h"
#include "support/log.h"

namespace velloran::os::linux_os {

namespace {

constexpr std::string_view kTarget = kX11LogTarget;

Expected<int, std::string> xinput_opcode(Display* display) {
  int opcode = 0, first_event = 0, first_error = 0;
  if (!XQueryExtension(display, "XInputExtension", &opcode, &first_event, &first_error))
    return std::unexpected(std::string("the display has no XInput extension"));
  int major = 2, minor = 1;
  if (XIQueryVersion(display, &major, &minor) != Success || major < 2 || (major == 2 && minor < 1))
    return std::unexpected(fmt::format("XInput 2.1 is not available (the display offers {}.{})", major, minor));
  return opcode;
}

std::vector<int> xtest_keyboards(Display* display) {
  int count = 0;
  XIDeviceInfo* devices = XIQueryDevice(display, XIAllDevices, &count);
  std::vector<int> ids;
  for (int i = 0; i < count; ++i)
    if (devices[i].use == XISlaveKeyboard && devices[i].name && std::strstr(devices[i].name, "XTEST"))
      ids.push_back(devices[i].deviceid);
  if (devices) XIFreeDeviceInfo(devices);
  return ids;
}

void select_raw_keys(Display* display) {
  unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
  XISetMask(bits, XI_RawKeyPress);
  XISetMask(bits, XI_RawKeyRelease);
  XIEventMask mask{XIAllMasterDevices, sizeof bits, bits};
  XISelectEvents(display, DefaultRootWindow(display), &mask, 1);
}

struct TwinWanted {
  int type;
  unsigned keycode;
  Time time;
};

Bool is_twin(Display*, XEvent* event, XPointer arg) {
  const auto* wanted = reinterpret_cast<const TwinWanted*>(arg);
  return event->type == wanted->type && event->xkey.keycode == wanted->keycode && event->xkey.time == wanted->time;
}

}  // namespace

Expected<std::shared_ptr<HookConnection>, std::string> HookConnection::open(
    const std::string& display_name, std::shared_ptr<InjectionLedger> ledger, KeyboardProcedure procedure,
    SwallowableKeys swallowable) {
  auto display = open_display(display_name);
  if (!display) return forward_error(display);
  auto opcode = xinput_opcode(display->get());
  if (!opcode) return forward_error(opcode);
  select_raw_keys(display->get());
  auto xtest = xtest_keyboards(display->get());
  XSync(display->get(), False);
  return std::make_shared<HookConnection>(std::move(*display), *opcode, std::move(xtest), std::move(ledger),
                                          std::move(procedure), std::move(swallowable));
}

HookConnection::HookConnection(DisplayPtr display, int xi_opcode, std::vector<int> xtest_devices,
                               std::shared_ptr<InjectionLedger> ledger, KeyboardProcedure procedure,
                               SwallowableKeys swallowable)
    : display_(std::move(display)),
      xi_opcode_(xi_opcode),
      xtest_devices_(std::move(xtest_devices)),
      notices_(display_.get()),
      keymap_(display_.get()),
      ledger_(std::move(ledger)),
      procedure_(std::move(procedure)),
      swallowable_(std::move(swallowable)) {}

int HookConnection::service() {
  std::lock_guard lock(mutex_);
  if (!display_) return -1;
  refresh_grabs();
  // XPending sends what the handlers asked for before it looks. Nothing may talk to the server
  // after it: a flush can read a key that came meanwhile into Xlib's queue, where the poll on
  // the connection never sees it, and the key would wait there for the next one.
  while (XPending(display_.get()) > 0) {
    XEvent event;
    XNextEvent(display_.get(), &event);
    handle(event);
  }
  return ConnectionNumber(display_.get());
}

bool HookConnection::needs_turn() {
  std::lock_guard lock(mutex_);
  return display_ && grabs_refused_;
}

void HookConnection::close() {
  std::lock_guard lock(mutex_);
  // Closing the connection ends its grabs too.
  display_.reset();
}

void HookConnection::refresh_grabs() {
  std::set<unsigned> wanted;
  if (swallowable_)
    for (std::uint32_t vk : swallowable_())
      for (unsigned keycode : keymap_.keycodes_of(vk)) wanted.insert(keycode);
  if (wanted == grabbed_) {
    grabs_refused_ = false;
    return;
  }
  Display* display = display_.get();
  Window root = DefaultRootWindow(display);
  for (unsigned keycode : grabbed_)
    if (!wanted.contains(keycode)) XUngrabKey(display, static_cast<int>(keycode), AnyModifier, root);
  std::erase_if(grabbed_, [&](unsigned keycode) { return !wanted.contains(keycode); });
  for (unsigned keycode : wanted) {
    if (grabbed_.contains(keycode)) continue;
    // Another client may hold the key for a moment; a refused grab is tried again next turn.
    ProtocolErrorTrap trap(display);
    XGrabKey(display, static_cast<int>(keycode), AnyModifier, root, False, GrabModeAsync, GrabModeSync);
    if (!trap.sync_failed()) grabbed_.insert(keycode);
  }
  grabs_refused_ = grabbed_ != wanted;
  XFlush(display);
}

void HookConnection::handle(XEvent& event) {
  if (notices_.is_notice(event)) {
    // The notice comes in order with the key events: the keys after it are named, and
    // grabbed, by the new map.
    keymap_ = X11KeyMap(display_.get());
    refresh_grabs();
  } else if (event.type == GenericEvent && event.xcookie.extension == xi_opcode_) {
    handle_raw(event);
  } else if (event.type == KeyPress || event.type == KeyRelease) {
    refresh_grabs();
    handle_grabbed(event, std::nullopt);
  }
}

void HookConnection::handle_raw(XEvent& event) {
  Display* display = display_.get();
  if (!XGetEventData(display, &event.xcookie)) return;
  int type = event.xcookie.evtype;
  if (type != XI_RawKeyPress && type != XI_RawKeyRelease) {
    XFreeEventData(display, &event.xcookie);
    return;
  }
  const auto* raw = static_cast<const XIRawEvent*>(event.xcookie.data);
  KeyFacts facts{static_cast<unsigned>(raw->detail), type == XI_RawKeyPress,
                 std::ranges::find(xtest_devices_, raw->sourceid) != xtest_devices_.end(), false};
  Time time = raw->time;
  XFreeEventData(display, &event.xcookie);
  facts.tagged = facts.injected && ledger_ && ledger_->claim(facts.keycode, facts.down);

  refresh_grabs();
  if (grabbed_.contains(facts.keycode) || held_.contains(facts.keycode)) {
    // The grab's own event of the same moment stands in for this one; the server sends it
    // right after the raw event, so one round trip brings it in.
    XSync(display, False);
    TwinWanted wanted{facts.down ? KeyPress : KeyRelease, facts.keycode, time};
    XEvent twin;
    if (XCheckIfEvent(display, &twin, is_twin, reinterpret_cast<XPointer>(&wanted))) {
      handle_grabbed(twin, facts);
      return;
    }
  }
  if (call(facts) == HookVerdict::Swallow && warned_ungrabbed_.insert(keymap_.vk_of(facts.keycode)).second)
    log::warn(kTarget, "Key 0x{:X} was not held back and cannot be swallowed; passed on", keymap_.vk_of(facts.keycode));
}

void HookConnection::handle_grabbed(const XEvent& event, std::optional<KeyFacts> raw) {
  KeyFacts facts = raw.value_or(KeyFacts{event.xkey.keycode, event.type == KeyPress, false, false});
  HookVerdict verdict = call(facts);
  Display* display = display_.get();
  if (facts.down) {
    bool swallow = verdict == HookVerdict::Swallow;
    // Swallowed: the grab stays until the release, which comes to us as well.
    XAllowEvents(display, swallow ? AsyncKeyboard : ReplayKeyboard, event.xkey.time);
    if (swallow)
      held_.insert(facts.keycode);
    else
      held_.erase(facts.keycode);
  } else {
    held_.erase(facts.keycode);
  }
  XFlush(display);
}

HookVerdict HookConnection::call(const KeyFacts& facts) {
  KeyEvent event{
      .code = 0,
      .message = facts.down ? key_message::kKeyDown : key_message::kKeyUp,
      .vk_code = keymap_.vk_of(facts.keycode),
      .injected = facts.injected,
      .extra_info = facts.tagged ? kSelfInjectedTag : 0,
  };
  return procedure_(event);
}

}  // namespace velloran::os::linux_os
