#include "single_instance/request_message.h"

#include <nlohmann/json.hpp>

namespace velloran::shell::single_instance {
namespace {

std::string json_text(const std::string& text) {
  return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

Expected<SecondInstanceRequest, std::string> parse_second_instance_message(std::string_view message) {
  if (message.size() > kMaxSecondInstanceMessage) return std::unexpected(std::string("message too long"));
  auto parsed = nlohmann::json::parse(message, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) return std::unexpected(std::string("message is not a JSON object"));
  auto args = parsed.find("args");
  auto cwd = parsed.find("cwd");
  if (args == parsed.end() || !args->is_array() || cwd == parsed.end() || !cwd->is_string()) {
    return std::unexpected(std::string("message lacks args or cwd"));
  }
  SecondInstanceRequest request;
  for (const auto& arg : *args) {
    if (!arg.is_string()) return std::unexpected(std::string("an argument is not a string"));
    request.args.push_back(arg.get<std::string>());
  }
  request.cwd = cwd->get<std::string>();
  return request;
}

SecondInstanceMessage second_instance_message(const SecondInstanceRequest& request, std::size_t limit) {
  static constexpr std::string_view kHead = R"({"args":[)";
  static constexpr std::string_view kMiddle = R"(],"cwd":)";
  SecondInstanceMessage message;
  std::string cwd = json_text(request.cwd);
  if (kHead.size() + kMiddle.size() + cwd.size() + 1 > limit) {
    cwd = json_text("");
    message.cwd_sent = false;
  }
  const std::size_t frame = kHead.size() + kMiddle.size() + cwd.size() + 1;
  std::string args;
  for (const auto& arg : request.args) {
    std::string text = json_text(arg);
    const std::size_t separator = args.empty() ? 0 : 1;
    if (frame + args.size() + separator + text.size() > limit) break;
    if (separator) args += ',';
    args += text;
    ++message.args_sent;
  }
  message.text.reserve(frame + args.size());
  message.text.append(kHead).append(args).append(kMiddle).append(cwd).append("}");
  return message;
}

}  // namespace velloran::shell::single_instance
