#pragma once
// The user's custom vocabulary: a short-lived working copy of the custom_words setting that
// cleans and checks new words and writes the list back.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "errors.h"
#include "settings/app_settings.h"
#include "settings/text_bounds.h"
#include "support/guarded.h"

namespace velloran::services {

class VocabularyManager {
 public:
  // Writes the edited settings record to its file; tests hand in one over a sim environment.
  using SettingsSaver = std::function<AppResult<void>(const settings::AppSettings&)>;

  // Scalar values, before forbidden characters go; the settings hold no longer word.
  static constexpr std::size_t kMaxWordLength = settings::kMaxCustomWordCharacters;

  explicit VocabularyManager(const settings::AppSettings& settings);

  // Trims, collapses inner white space and drops the characters " & ' < >; a word already
  // present (compared exactly) is a success without change.
  AppResult<void> add_word(std::string_view word);
  // Removes every entry equal to the word as given; none matching is a success.
  AppResult<void> remove_word(std::string_view word);
  // Puts a copy of the list into the record, then saves it with the given saver; on a failed
  // save the record already carries the new list. The words added and removed are logged once
  // a save took them, so a refused list never reads as changed.
  AppResult<void> save_to_settings(settings::AppSettings& settings, const SettingsSaver& save) const;

 private:
  struct Change {
    bool added;
    std::string word;
  };
  struct Vocabulary {
    std::vector<std::string> words;
    // Not saved yet, in order.
    std::vector<Change> changes;
  };
  using WordList = support::GuardedRw<Vocabulary>;
  // Shared so that copies of a manager see one list.
  std::shared_ptr<WordList> words_;
};

}  // namespace velloran::services
