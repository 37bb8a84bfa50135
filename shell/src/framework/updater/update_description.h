#pragma once
// What the update service answers with status 200: a JSON object with `version` (semantic
// version), optional `pub_date` (RFC 3339) and `notes`, the package's `url` (https) and its
// `signature` (the text of a minisign signature file).

#include <optional>
#include <string>
#include <string_view>

#include "framework/updater/publication_date.h"
#include "framework/updater/semantic_version.h"
#include "support/expected.h"

namespace velloran::framework::updater {

struct UpdateDescription {
  SemanticVersion version;
  std::optional<PublicationDate> date;
  std::optional<std::string> notes;
  std::string url;
  std::string signature;
};

// The error says which field is wrong.
Expected<UpdateDescription, std::string> parse_update_description(std::string_view json_text);

}  // namespace velloran::framework::updater
