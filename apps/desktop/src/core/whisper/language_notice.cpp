#include "core/whisper/language_notice.h"

namespace velloran::core::whisper {

bool UnknownLanguageNotice::first_time(std::string_view code) {
  auto last = last_told_.lock_ignoring_poison();
  if (*last == code) return false;
  *last = code;
  return true;
}

}  // namespace velloran::core::whisper
