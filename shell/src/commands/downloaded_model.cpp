#include "commands/downloaded_model.h"

#include <fmt/format.h>

#include "support/io_error.h"
#include "support/time_format.h"

namespace velloran::commands {

namespace fs = std::filesystem;

Expected<ModelFileLook, std::error_code> look_at_model_file(const ModelCatalogueEntry* model, const fs::path& file) {
  std::error_code error;
  const bool present = fs::exists(file, error);
  if (error) return std::unexpected(error);
  if (!present) return ModelFileLook{};
  const std::uintmax_t length = fs::file_size(file, error);
  if (error) return std::unexpected(error);
  const bool whole = model == nullptr || length >= model->minimum_size;
  return ModelFileLook{whole ? ModelFileState::Whole : ModelFileState::Short, length};
}

std::optional<std::string> short_model_reason(const ModelCatalogueEntry& model, const fs::path& file) {
  auto look = look_at_model_file(&model, file);
  if (!look || look->state != ModelFileState::Short) return std::nullopt;
  return fmt::format("it is too small for a complete {} model ({} bytes, expected at least {})", model.id,
                     look->length, model.minimum_size);
}

Expected<fs::path, std::string> set_short_file_aside(const fs::path& file, std::chrono::system_clock::time_point now) {
  const std::string stem = file.filename().string() + ".too-small-" + support::format_utc(now, "%Y%m%d-%H%M%S");
  fs::path aside = file.parent_path() / stem;
  std::error_code error;
  for (int n = 2; fs::exists(aside, error) || error; ++n) {
    if (error) return std::unexpected(IoError::from_error_code(error).message());
    aside = file.parent_path() / fmt::format("{}-{}", stem, n);
  }
  fs::rename(file, aside, error);
  if (error) return std::unexpected(IoError::from_error_code(error).message());
  return aside;
}

}  // namespace velloran::commands
