#pragma once
// What a signed package says it is. The release's trusted comment names its version and target
// ("version:2.0.0 target:linux-x86_64" among other words, separated by blanks or tabs); the
// service's description is not signed, so only these words decide what may be installed.

#include <optional>
#include <string>
#include <string_view>

#include "support/expected.h"

namespace velloran::framework::updater {

// The value of "name:value" among the comment's words; none when it is missing.
std::optional<std::string_view> trusted_comment_word(std::string_view trusted_comment, std::string_view name);

// Refuses a package whose signed version differs from the offered one or is not newer than the
// running one, or that was built for another target.
Expected<void, std::string> check_release_binding(std::string_view trusted_comment, std::string_view offered_version,
                                                       std::string_view running_version, std::string_view target);

// "linux-x86_64" on this machine.
std::string release_target();

}  // namespace velloran::framework::updater
