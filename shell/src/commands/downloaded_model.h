#pragma once
// What counts as a downloaded model, for the model list and the download alike: a file of a
// catalogue model is one only once it has the catalogue's minimum size; any file counts for
// another identifier. A shorter file is an unfinished download or a file the user put there by
// hand, and it is never deleted: the download sets it aside under a name the user is told.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "commands/model_catalogue.h"
#include "support/expected.h"

namespace velloran::commands {

enum class ModelFileState { Missing, Short, Whole };

struct ModelFileLook {
  ModelFileState state = ModelFileState::Missing;
  std::uintmax_t length = 0;
};

// `model` is null for a download outside the catalogue.
Expected<ModelFileLook, std::error_code> look_at_model_file(const ModelCatalogueEntry* model,
                                                            const std::filesystem::path& file);

// Why the search must pass over a file of the model: it is too short; none when it is whole
// (or cannot be measured, which loading it will tell).
std::optional<std::string> short_model_reason(const ModelCatalogueEntry& model, const std::filesystem::path& file);

// Renames a short file to "<name>.too-small-<UTC time>" (with "-2", "-3", ... when that name is
// taken, so an earlier one is never replaced) and answers the new path.
Expected<std::filesystem::path, std::string> set_short_file_aside(const std::filesystem::path& file,
                                                                  std::chrono::system_clock::time_point now);

}  // namespace velloran::commands
