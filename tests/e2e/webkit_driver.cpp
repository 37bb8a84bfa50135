#include "webkit_driver.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "eventually.h"
#include "framework/gtk/automation.h"
#include "support/file_descriptor.h"

namespace velloran::e2e {

namespace {

Expected<int, std::string> free_loopback_port() {
  support::FileDescriptor probe(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (probe.get() < 0 || ::bind(probe.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(probe.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
    return std::unexpected(std::string("no free loopback port"));
  return ntohs(address.sin_port);
}

}  // namespace

Expected<std::unique_ptr<WebKitDriver>, std::string> WebKitDriver::start(
    const fixtures::EnvironmentChanges& environment) {
  auto port = free_loopback_port();
  if (!port) return forward_error(port);
  auto process = fixtures::ChildProcess::start(
      {"WebKitWebDriver", "--host=127.0.0.1", "--port=" + std::to_string(*port)}, environment);
  if (!process) return std::unexpected(process.error() + " (scripts/setup installs webkit2gtk-driver)");
  std::unique_ptr<WebKitDriver> driver(new WebKitDriver(std::move(*process), *port));
  WebDriverClient client(*port);
  if (!fixtures::eventually([&] { return client.ready(); }, fixtures::slow::kProgramStart))
    return std::unexpected("WebKitWebDriver did not answer on port " + std::to_string(*port));
  return driver;
}

Json program_capabilities(const std::string& program_path) {
  // The driver gives the program no death signal of its own: setpriv makes it end with the
  // driver.
  Json arguments = {"--pdeathsig", "KILL", "--", program_path, std::string(framework::gtk::kAutomationFlag)};
  return {{"capabilities",
           {{"alwaysMatch", {{"webkitgtk:browserOptions", {{"binary", "/usr/bin/setpriv"}, {"args", arguments}}}}}}}};
}

}  // namespace velloran::e2e
