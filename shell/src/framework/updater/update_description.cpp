#include "framework/updater/update_description.h"

#include <nlohmann/json.hpp>

namespace velloran::framework::updater {
namespace {

using Json = nlohmann::json;

Expected<std::string, std::string> required_text(const Json& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end()) return std::unexpected(std::string("missing ") + key);
  if (!found->is_string()) return std::unexpected(std::string(key) + " is not a string");
  return found->get<std::string>();
}

// Absent and null both mean "not given".
Expected<std::optional<std::string>, std::string> optional_text(const Json& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end() || found->is_null()) return std::optional<std::string>();
  if (!found->is_string()) return std::unexpected(std::string(key) + " is not a string");
  return std::optional(found->get<std::string>());
}

}  // namespace

Expected<UpdateDescription, std::string> parse_update_description(std::string_view json_text) {
  const Json object = Json::parse(json_text.begin(), json_text.end(), nullptr, false);
  if (object.is_discarded()) return std::unexpected("not JSON");
  if (!object.is_object()) return std::unexpected("not a JSON object");

  UpdateDescription description;
  const auto version = required_text(object, "version");
  if (!version) return forward_error(version);
  const auto parsed_version = SemanticVersion::parse(*version);
  if (!parsed_version) return std::unexpected("version is not a semantic version: " + *version);
  description.version = *parsed_version;

  const auto date = optional_text(object, "pub_date");
  if (!date) return forward_error(date);
  if (*date) {
    description.date = PublicationDate::parse_rfc3339(**date);
    if (!description.date) return std::unexpected("pub_date is not an RFC 3339 date: " + **date);
  }

  const auto notes = optional_text(object, "notes");
  if (!notes) return forward_error(notes);
  description.notes = *notes;

  const auto url = required_text(object, "url");
  if (!url) return forward_error(url);
  if (!url->starts_with("https://")) return std::unexpected("url must use https: " + *url);
  description.url = *url;

  const auto signature = required_text(object, "signature");
  if (!signature) return forward_error(signature);
  if (signature->empty()) return std::unexpected("signature is empty");
  description.signature = *signature;
  return description;
}

}  // namespace velloran::framework::updater
