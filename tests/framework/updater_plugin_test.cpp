#include "framework/plugins/updater_plugin.h"

#include <gtest/gtest.h>

#include "shell_fake_app.h"

namespace velloran::framework {
namespace {

class CheckOnlyBackend final : public UpdaterBackend {
 public:
  bool handle(std::string_view command, Invocation& call) override {
    if (command != "check") return false;
    call.responder.resolve(nullptr);
    return true;
  }
};

TEST(UpdaterPluginTest, AnswersThroughTheBackendOnceOneIsSet) {
  fixtures::ShellFakeApp app;
  auto plugin = std::make_shared<UpdaterPlugin>();
  app.router().add_plugin(plugin);
  EXPECT_EQ(app.invoke("plugin:updater|check", Json::object(), "settings").answer(),
            Answer(std::unexpected(std::string("Updater is not available"))));
  plugin->set_backend(std::make_shared<CheckOnlyBackend>());
  EXPECT_EQ(app.invoke("plugin:updater|check", Json::object(), "settings").answer(), Answer(nullptr));
  EXPECT_EQ(app.invoke("plugin:updater|install", Json::object(), "settings").answer(),
            Answer(std::unexpected(std::string("Command plugin:updater|install not found"))));
}

}  // namespace
}  // namespace velloran::framework
