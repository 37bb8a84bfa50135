#include "commands/model_catalogue.h"

#include <array>

namespace velloran::commands {

namespace {

using settings::WhisperModel;

constexpr std::uint64_t kMiB = 1024 * 1024;

constexpr std::array<ModelCatalogueEntry, 2> kCatalogue{{
    {WhisperModel::Small, "Small", "Small (190MB, recommended)", 190, 150 * kMiB, 190 * kMiB},
    {WhisperModel::Turbo, "Turbo", "Turbo (574MB, maximum quality)", 574, 450 * kMiB, 574 * kMiB},
}};

}  // namespace

std::string_view ModelCatalogueEntry::filename() const { return settings::whisper_model_file_names(model).front(); }

std::string_view ModelCatalogueEntry::url() const {
  // Build settings, so a mirror needs no code change.
  return model == WhisperModel::Small ? VELLORAN_SMALL_MODEL_URL : VELLORAN_TURBO_MODEL_URL;
}

std::span<const ModelCatalogueEntry> model_catalogue() { return kCatalogue; }

const ModelCatalogueEntry& catalogue_entry(WhisperModel model) {
  return model == WhisperModel::Small ? kCatalogue[0] : kCatalogue[1];
}

const ModelCatalogueEntry* catalogue_entry(std::string_view id) {
  for (const auto& entry : kCatalogue)
    if (entry.id == id) return &entry;
  return nullptr;
}

}  // namespace velloran::commands
