#pragma once
// The configured paste method with the methods that would stand in for it, in order. Kept
// with the settings for the record; no insertion step consults it.

#include <string>
#include <vector>

#include "settings/enums.h"

namespace velloran::fixtures {
struct AdvancedPasteManagerAccess;
}  // namespace velloran::fixtures

namespace velloran::services {

class AdvancedPasteManager {
 public:
  // Logs the method and its chain.
  explicit AdvancedPasteManager(settings::PasteMethod method);

  settings::PasteMethod method() const { return method_; }

 private:
  // Reads the fallback chain the method was given.
  friend struct fixtures::AdvancedPasteManagerAccess;
  settings::PasteMethod method_;
  std::vector<settings::PasteMethod> fallback_chain_;
};

// Only these methods keep a manager.
bool has_fallback_chain(settings::PasteMethod method);
// "[ShiftInsert, CtrlV]"; "[]" for none.
std::string chain_text(const std::vector<settings::PasteMethod>& chain);

}  // namespace velloran::services
