#pragma once
// Tells once that the language setting names a language the engine does not know: the
// dictations go on with detection, and the log does not repeat it at every one.

#include <string>
#include <string_view>

#include "support/guarded.h"

namespace velloran::core::whisper {

class UnknownLanguageNotice {
 public:
  // True for a code other than the one told last; that code is then the one told.
  bool first_time(std::string_view code);

 private:
  support::Guarded<std::string> last_told_;
};

}  // namespace velloran::core::whisper
