#include "commands/download_progress.h"

#include <algorithm>
#include <limits>

namespace velloran::commands {

std::uint64_t progress_total(const ModelCatalogueEntry* model, std::uint64_t announced_length) {
  if (model == nullptr) return announced_length;
  if (announced_length == 0 || announced_length > model->largest_accepted_length()) return model->expected_total;
  return announced_length;
}

std::uint32_t progress_percentage(std::uint64_t downloaded, std::uint64_t total) {
  if (total == 0) return 0;
  const double percent = static_cast<double>(downloaded) / static_cast<double>(total) * 100.0;
  const double limited = std::clamp(percent, 0.0, static_cast<double>(std::numeric_limits<std::uint32_t>::max()));
  return std::min<std::uint32_t>(static_cast<std::uint32_t>(limited), 100);
}

DownloadProgress advance_progress(DownloadProgress progress, std::uint64_t chunk_length) {
  progress.downloaded += chunk_length;
  if (progress.total != 0 && progress.downloaded > progress.total) progress.total = progress.downloaded;
  progress.percentage = progress_percentage(progress.downloaded, progress.total);
  return progress;
}

}  // namespace velloran::commands
