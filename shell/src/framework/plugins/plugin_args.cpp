#include "framework/plugins/plugin_args.h"

#include <fmt/format.h>

#include <limits>

namespace velloran::framework {
namespace {

Expected<const Json*, std::string> find_arg(const Json& args, std::string_view key, std::string_view command) {
  auto found = args.find(key);
  if (found == args.end()) {
    return std::unexpected(fmt::format("invalid args `{}` for command `{}`: command {} missing required key {}", key,
                                       command, command, key));
  }
  return &*found;
}

std::string wrong_type(std::string_view key, std::string_view command, std::string_view wanted, const Json& value) {
  return fmt::format("invalid args `{}` for command `{}`: invalid type: {}, expected {}", key, command,
                     value.type_name(), wanted);
}

}  // namespace

Expected<std::string, std::string> string_arg(const Json& args, std::string_view key, std::string_view command) {
  auto value = find_arg(args, key, command);
  if (!value) return forward_error(value);
  if (!(*value)->is_string()) return std::unexpected(wrong_type(key, command, "a string", **value));
  return (*value)->get<std::string>();
}

Expected<std::uint32_t, std::string> id_arg(const Json& args, std::string_view key, std::string_view command) {
  auto value = find_arg(args, key, command);
  if (!value) return forward_error(value);
  if (!(*value)->is_number_unsigned() || (*value)->get<std::uint64_t>() > std::numeric_limits<std::uint32_t>::max()) {
    return std::unexpected(wrong_type(key, command, "u32", **value));
  }
  return (*value)->get<std::uint32_t>();
}

}  // namespace velloran::framework
