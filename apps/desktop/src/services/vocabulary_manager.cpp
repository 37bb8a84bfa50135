#include "services/vocabulary_manager.h"

#include <algorithm>

#include "services/text_words.h"
#include "support/log.h"
#include "support/utf8.h"

namespace velloran::services {

namespace {

constexpr std::string_view kLogTarget = "services::vocabulary_manager";

bool is_forbidden(char c) { return c == '"' || c == '&' || c == '\'' || c == '<' || c == '>'; }

std::string collapse_white_space(std::string_view text) {
  auto pieces = split_white_space(text);
  return join_words(std::span<const std::string_view>(pieces));
}

AppResult<std::string> clean_word(std::string_view word) {
  std::string_view trimmed = support::trim_white_space(word);
  if (trimmed.empty()) return std::unexpected(AppError::settings("Word cannot be empty"));
  std::string cleaned = collapse_white_space(trimmed);
  if (support::count_scalar_values(cleaned) > VocabularyManager::kMaxWordLength)
    return std::unexpected(AppError::settings("Word cannot exceed 50 characters"));
  // The forbidden characters are ASCII, so removing bytes never splits a character.
  std::erase_if(cleaned, is_forbidden);
  // Removal can leave spaces at the ends or side by side ("a & b"); a stored word never has them.
  cleaned = collapse_white_space(cleaned);
  if (cleaned.empty()) return std::unexpected(AppError::settings("Word contains only invalid characters"));
  return cleaned;
}

AppError lock_failure(const support::LockError& error) {
  return AppError::settings(fmt::format("Failed to acquire vocabulary lock: {}", error.message()));
}

}  // namespace

VocabularyManager::VocabularyManager(const settings::AppSettings& settings)
    : words_(std::make_shared<WordList>(Vocabulary{settings.custom_words, {}})) {
  log::info(kLogTarget, "[VOCABULARY] Initialized with {} custom words", settings.custom_words.size());
}

AppResult<void> VocabularyManager::add_word(std::string_view word) {
  auto cleaned = clean_word(word);
  if (!cleaned) return forward_error(std::move(cleaned));
  auto words = words_->write();
  if (!words) return std::unexpected(lock_failure(words.error()));
  auto& list = (*words)->words;
  if (std::find(list.begin(), list.end(), *cleaned) != list.end()) {
    log::debug(kLogTarget, "[VOCABULARY] Word '{}' already exists", support::log_value(*cleaned));
    return {};
  }
  list.push_back(*cleaned);
  (*words)->changes.push_back(Change{true, std::move(*cleaned)});
  return {};
}

AppResult<void> VocabularyManager::remove_word(std::string_view word) {
  auto words = words_->write();
  if (!words) return std::unexpected(lock_failure(words.error()));
  std::erase((*words)->words, word);
  (*words)->changes.push_back(Change{false, std::string(word)});
  return {};
}

AppResult<void> VocabularyManager::save_to_settings(settings::AppSettings& settings, const SettingsSaver& save) const {
  auto words = words_->write();
  if (!words) return std::unexpected(lock_failure(words.error()));
  settings.custom_words = (*words)->words;
  // The list stays locked through the save so the file gets exactly this list.
  if (auto saved = save(settings); !saved) return saved;
  for (const auto& change : (*words)->changes) {
    if (change.added) log::info(kLogTarget, "[VOCABULARY] Added word: '{}'", support::log_value(change.word));
    else log::info(kLogTarget, "[VOCABULARY] Removed word: '{}'", support::log_value(change.word));
  }
  (*words)->changes.clear();
  log::info(kLogTarget, "[VOCABULARY] Saved {} words to settings", (*words)->words.size());
  return {};
}

}  // namespace velloran::services
