#pragma once
// The two recognition models as the pages know them: identifier, display name, size, file
// name, download address, and the sizes a download of each is judged by.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "settings/enums.h"

namespace velloran::commands {

struct ModelCatalogueEntry {
  settings::WhisperModel model;
  // "Small" or "Turbo", exactly, on the command wire and in events.
  std::string_view id;
  std::string_view name;
  std::uint32_t size_mb;
  // An existing file shorter than this is an unfinished download.
  std::uint64_t minimum_size;
  // What progress is measured against when the server announces nothing believable.
  std::uint64_t expected_total;

  // The name the model is downloaded under, the first of its known file names.
  std::string_view filename() const;
  std::string_view url() const;
  // Announced lengths above this (a tenth over the expected total) are not believed.
  std::uint64_t largest_accepted_length() const { return expected_total + expected_total / 10; }
};

// Both models are ggml files: the little-endian number 0x67676d6c comes first.
inline constexpr std::string_view kModelFileMagic = "lmgg";

// More than any whisper model file: the most a download outside the catalogue may write.
inline constexpr std::uint64_t kOtherModelSizeLimit = std::uint64_t{4} << 30;

// Small first, then Turbo.
std::span<const ModelCatalogueEntry> model_catalogue();
const ModelCatalogueEntry& catalogue_entry(settings::WhisperModel model);
// Exact, case-sensitive identifiers only.
const ModelCatalogueEntry* catalogue_entry(std::string_view id);

}  // namespace velloran::commands
