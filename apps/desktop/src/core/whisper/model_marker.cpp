#include "core/whisper/model_marker.h"

#include <sys/stat.h>

#include <fmt/format.h>

#include "core/whisper/fatal_signal_note.h"
#include "support/log.h"
#include "support/whole_file.h"

namespace velloran::core::whisper {

namespace {

constexpr std::string_view kTarget = "core::whisper";

// The path, then the file's size, modification time and inode: a replaced file differs in one.
std::optional<std::string> marker_text(const std::filesystem::path& model) {
  struct stat info {};
  if (::stat(model.c_str(), &info) != 0) return std::nullopt;
  return fmt::format("{}\n{} {} {} {}\n", model.string(), info.st_size, info.st_mtim.tv_sec, info.st_mtim.tv_nsec,
                     info.st_ino);
}

}  // namespace

ModelMarker::ModelMarker(std::filesystem::path file) : file_(std::move(file)), ended_file_(file_) {
  ended_file_ += kModelEndedSuffix;
}

ModelMarker::Use::~Use() {
  if (marker_) marker_->end_use();
}

ModelMarker::Use ModelMarker::note(const std::filesystem::path& model) {
  std::lock_guard lock(mutex_);
  ++uses_;
  if (closed_) return Use(this);
  if (auto text = marker_text(model)) {
    auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(text->data()), text->size());
    if (auto written = support::replace_whole_file(file_, bytes); !written)
      log::warn(kTarget, "Could not note the model in use at {}: {}", file_.string(), written.error().error);
    else
      arm_fatal_signal_note(file_, ended_file_);
  }
  return Use(this);
}

void ModelMarker::end_use() {
  std::lock_guard lock(mutex_);
  if (--uses_ > 0) return;
  disarm_fatal_signal_note();
  std::error_code ignored;
  std::filesystem::remove(file_, ignored);
}

void ModelMarker::close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
  disarm_fatal_signal_note();
  std::error_code ignored;
  std::filesystem::remove(file_, ignored);
}

void ModelMarker::release_hold() {
  std::lock_guard lock(mutex_);
  std::error_code ignored;
  if (std::filesystem::remove(ended_file_, ignored)) log::info(kTarget, "The model held back is offered again");
}

bool ModelMarker::ended_the_program(const std::filesystem::path& model) {
  std::lock_guard lock(mutex_);
  if (uses_ > 0) return false;  // this run's own marker
  std::error_code ignored;
  if (std::filesystem::exists(file_, ignored)) {
    log::warn(kTarget, "The last run ended while the engine held a model, not by the model; using it again");
    std::filesystem::remove(file_, ignored);
  }
  auto left = support::read_whole_text_file(ended_file_, 64 * 1024, support::Links::Refuse);
  if (!left) return false;
  if (auto now = marker_text(model); now && *left == *now) {
    log::error(kTarget, "the model ended the program the last time it ran: {}", model.string());
    return true;
  }
  // Another model was chosen, or the file replaced: it gets its chance.
  std::filesystem::remove(ended_file_, ignored);
  return false;
}

}  // namespace velloran::core::whisper
