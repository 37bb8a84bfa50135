#pragma once
// "plugin:event|…": a page listens to events through one of its channels, stops listening,
// and emits to every page or to one window's pages.

#include "framework/app.h"
#include "framework/command_router.h"
#include "framework/event_hub.h"

namespace velloran::framework {

class EventPlugin final : public Plugin {
 public:
  // Both outlive the plug-in: the application owns the router that owns it.
  EventPlugin(App& app, EventHub& hub) : app_(app), hub_(hub) {}
  std::string_view name() const override { return "event"; }
  bool handle(std::string_view command, Invocation& call) override;

 private:
  App& app_;
  EventHub& hub_;
};

}  // namespace velloran::framework
