#pragma once
// What the core tells the user interface a dictation is doing. The shell and the pages know
// each state by its wire name, so a name here never changes.

#include <string_view>
#include <utility>

namespace velloran::core {

// HistoryUpdated stays last: the check below counts the states up to it.
enum class UiState {
  Idle,
  Recording,
  Processing,
  Copied,
  ErrorMicrophone,
  ErrorMissingModel,
  HistoryUpdated,
};

// The wire name, such as "recording" or "error-missing-model". No default case: a state
// added without a name does not compile.
constexpr std::string_view ui_state_name(UiState state) {
  switch (state) {
    case UiState::Idle: return "idle";
    case UiState::Recording: return "recording";
    case UiState::Processing: return "processing";
    case UiState::Copied: return "copied";
    case UiState::ErrorMicrophone: return "error-microphone";
    case UiState::ErrorMissingModel: return "error-missing-model";
    case UiState::HistoryUpdated: return "history-updated";
  }
  return {};
}

namespace detail {
// Two states with one name would look alike to every page.
constexpr bool ui_state_names_are_distinct() {
  constexpr int count = std::to_underlying(UiState::HistoryUpdated) + 1;
  for (int a = 0; a < count; ++a)
    for (int b = a + 1; b < count; ++b)
      if (ui_state_name(UiState{a}) == ui_state_name(UiState{b})) return false;
  return true;
}
}  // namespace detail

static_assert(detail::ui_state_names_are_distinct());

}  // namespace velloran::core
