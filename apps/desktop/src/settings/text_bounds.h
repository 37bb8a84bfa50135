#pragma once
// How long the record's texts and its vocabulary may be; the settings table (settings_fields.h)
// names each field's bound and how its refusal names it. The bounds are far above any real
// value; they keep a page or a hand-edited file from making settings.json larger than its reader
// takes, and the vocabulary small enough for recognition's prompt and the text clean-up.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace velloran::settings {

struct AppSettings;

inline constexpr std::size_t kMaxHotkeyCharacters = 100;
inline constexpr std::size_t kMaxDeviceNameCharacters = 1024;
inline constexpr std::size_t kMaxModelPathCharacters = 32767;  // the longest path Windows opens
inline constexpr std::size_t kMaxLanguageCharacters = 32;
inline constexpr std::size_t kMaxCustomWordCharacters = 50;  // Unicode scalar values
inline constexpr std::size_t kMaxCustomWords = 1000;

// The refusal of a hotkey text that is blank ("Hotkey cannot be empty") or beyond its bound
// ("Hotkey cannot exceed 100 characters"); nothing when it is neither.
std::optional<std::string> hotkey_text_fault(std::string_view hotkey);

// The refusal of the first text or list beyond its bound ("Hotkey cannot exceed 100
// characters"); nothing when every one fits.
std::optional<std::string> text_bound_fault(const AppSettings& settings);

// Every over-long text takes its default; the vocabulary keeps the words that fit, up to its
// count, so a loaded file loses only what no save would have written.
void repair_text_bounds(AppSettings& settings, const AppSettings& defaults);

}  // namespace velloran::settings
