#include "framework/command_router.h"

#include <fmt/format.h>

namespace velloran::framework {
namespace {

constexpr std::string_view kPluginPrefix = "plugin:";

std::string not_found(std::string_view command) { return fmt::format("Command {} not found", command); }

}  // namespace

void CommandRouter::set_invoke_handler(InvokeHandler handler) { invoke_handler_ = std::move(handler); }

void CommandRouter::add(std::string name, CommandHandler handler) { commands_[std::move(name)] = std::move(handler); }

void CommandRouter::add_plugin(std::shared_ptr<Plugin> plugin) {
  std::string name(plugin->name());
  plugins_[std::move(name)] = std::move(plugin);
}

void CommandRouter::set_grants(PermissionGrants grants) { grants_ = std::move(grants); }

void CommandRouter::route(Invocation call) const {
  if (call.command.starts_with(kPluginPrefix)) {
    route_to_plugin(call);
    return;
  }
  try {
    if (invoke_handler_ && invoke_handler_(call)) return;
  } catch (const std::exception& e) {
    // As on the other routes: a body that throws fails its call, not the process.
    call.responder.reject(e.what());
    return;
  }
  auto command = commands_.find(call.command);
  if (command == commands_.end()) {
    call.responder.reject(not_found(call.command));
    return;
  }
  // A JSON access that throws is the command's failure, not the process's.
  framework::answer_guarded(call.responder, [&] { return command->second(call.args, call.window); });
}

void CommandRouter::route_to_plugin(Invocation& call) const {
  if (!grants_.allows(call.command, call.window_label)) {
    call.responder.reject(fmt::format("Command {} not allowed on window {}", call.command, call.window_label));
    return;
  }
  std::string_view key = std::string_view(call.command).substr(kPluginPrefix.size());
  auto bar = key.find('|');
  auto plugin = bar == std::string_view::npos ? plugins_.end() : plugins_.find(key.substr(0, bar));
  if (plugin == plugins_.end()) {
    call.responder.reject(not_found(call.command));
    return;
  }
  std::string command(key.substr(bar + 1));
  try {
    if (!plugin->second->handle(command, call)) call.responder.reject(not_found(call.command));
  } catch (const std::exception& e) {
    call.responder.reject(e.what());
  }
}

}  // namespace velloran::framework
