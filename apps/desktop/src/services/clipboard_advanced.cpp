#include "services/clipboard_advanced.h"

#include <fmt/format.h>

#include "support/log.h"

namespace velloran::services {

namespace {

constexpr std::string_view kTarget = "marvolen::clipboard_advanced";

std::vector<settings::PasteMethod> chain_of(settings::PasteMethod method) {
  using settings::PasteMethod;
  switch (method) {
    case PasteMethod::ShiftInsert:
      return {PasteMethod::Direct, PasteMethod::CtrlV};
    case PasteMethod::Direct:
      return {PasteMethod::ShiftInsert, PasteMethod::CtrlV};
    case PasteMethod::NativeInjection:
      return {PasteMethod::Direct, PasteMethod::ShiftInsert, PasteMethod::CtrlV};
    case PasteMethod::Smart:
    case PasteMethod::CtrlV:
    case PasteMethod::None:
      break;
  }
  return {};
}

}  // namespace

AdvancedPasteManager::AdvancedPasteManager(settings::PasteMethod method) : method_(method), fallback_chain_(chain_of(method)) {
  log::info(kTarget, "AdvancedPasteManager initialized with method: {}, fallback chain: {}", settings::log_name(method),
            chain_text(fallback_chain_));
}

bool has_fallback_chain(settings::PasteMethod method) { return !chain_of(method).empty(); }

std::string chain_text(const std::vector<settings::PasteMethod>& chain) {
  std::vector<std::string_view> names;
  for (auto method : chain) names.push_back(settings::log_name(method));
  return fmt::format("[{}]", fmt::join(names, ", "));
}

}  // namespace velloran::services
