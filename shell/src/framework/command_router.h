#pragma once
// Where a page's call goes. "plugin:<p>|<c>" goes to plug-in p once the grants allow it for
// the calling window; any other name goes first to the application's invoke handler, then to
// the commands added here; a name nobody takes fails with "Command {} not found".
// Set everything up before the first call: routing reads the tables without a lock.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "framework/invocation.h"
#include "framework/json.h"
#include "framework/permission_grants.h"
#include "support/expected.h"

namespace velloran::framework {

// True when the handler took the call (and will answer it); false leaves the call untouched.
using InvokeHandler = std::function<bool(Invocation& call)>;

using CommandHandler =
    std::function<Expected<Json, std::string>(const Json& args, const std::shared_ptr<Window>& window)>;

class Plugin {
 public:
  virtual ~Plugin() = default;
  // The <p> of "plugin:<p>|<c>".
  virtual std::string_view name() const = 0;
  // False for a command the plug-in does not have; the router then answers "not found".
  virtual bool handle(std::string_view command, Invocation& call) = 0;
};

class CommandRouter {
 public:
  void set_invoke_handler(InvokeHandler handler);
  // A later command of the same name replaces the earlier one.
  void add(std::string name, CommandHandler handler);
  // A later plug-in of the same name replaces the earlier one.
  void add_plugin(std::shared_ptr<Plugin> plugin);
  void set_grants(PermissionGrants grants);

  // Answers the call exactly once, now or later.
  void route(Invocation call) const;

 private:
  void route_to_plugin(Invocation& call) const;

  InvokeHandler invoke_handler_;
  std::map<std::string, CommandHandler, std::less<>> commands_;
  std::map<std::string, std::shared_ptr<Plugin>, std::less<>> plugins_;
  PermissionGrants grants_;
};

}  // namespace velloran::framework
