#pragma once
// What a model download's progress is measured against, and the percentage shown.

#include <cstdint>

#include "commands/model_catalogue.h"

namespace velloran::commands {

struct DownloadProgress {
  std::uint64_t downloaded = 0;
  std::uint64_t total = 0;
  std::uint32_t percentage = 0;
};

// A catalogue model believes an announced length only up to a tenth over its expected size;
// any other download has only the announced length (0: unknown).
std::uint64_t progress_total(const ModelCatalogueEntry* model, std::uint64_t announced_length);

// 0 for an unknown total, else downloaded / total in percent, truncated and capped at 100.
std::uint32_t progress_percentage(std::uint64_t downloaded, std::uint64_t total);

// After a chunk: the total grows with what arrived beyond it.
DownloadProgress advance_progress(DownloadProgress progress, std::uint64_t chunk_length);

}  // namespace velloran::commands
