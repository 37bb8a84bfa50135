#include "framework/updater/release_binding.h"

#include "framework/updater/semantic_version.h"
#include "framework/updater/updater.h"

namespace velloran::framework::updater {

std::optional<std::string_view> trusted_comment_word(std::string_view trusted_comment, std::string_view name) {
  constexpr std::string_view blanks = " \t";
  std::optional<std::string_view> found;
  for (std::size_t at = trusted_comment.find_first_not_of(blanks); at != std::string_view::npos;) {
    const std::size_t end = std::min(trusted_comment.find_first_of(blanks, at), trusted_comment.size());
    const std::string_view word = trusted_comment.substr(at, end - at);
    if (word.size() > name.size() && word.starts_with(name) && word[name.size()] == ':') {
      // Two different values for one name leave nothing to trust.
      const auto value = word.substr(name.size() + 1);
      if (found && *found != value) return std::nullopt;
      found = value;
    }
    at = trusted_comment.find_first_not_of(blanks, end);
  }
  return found;
}

Expected<void, std::string> check_release_binding(std::string_view trusted_comment, std::string_view offered_version,
                                                       std::string_view running_version, std::string_view target) {
  const auto version = trusted_comment_word(trusted_comment, "version");
  if (!version) return std::unexpected(std::string("the signed package names no version"));
  if (*version != offered_version) {
    return std::unexpected("the signed package is version " + std::string(*version) + ", not the offered " +
                           std::string(offered_version));
  }
  const auto signed_version = SemanticVersion::parse(*version);
  if (!signed_version) return std::unexpected("the signed version " + std::string(*version) + " is not a version");
  if (const auto running = SemanticVersion::parse(running_version); running && *signed_version <= *running) {
    return std::unexpected("the signed version " + std::string(*version) + " is not newer than the running " +
                           std::string(running_version));
  }
  const auto signed_target = trusted_comment_word(trusted_comment, "target");
  if (!signed_target) return std::unexpected(std::string("the signed package names no target"));
  if (*signed_target != target) {
    return std::unexpected("the signed package is for " + std::string(*signed_target) + ", not " + std::string(target));
  }
  return {};
}

std::string release_target() { return std::string(update_target()) + "-" + std::string(update_arch()); }

}  // namespace velloran::framework::updater
