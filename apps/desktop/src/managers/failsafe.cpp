#include "managers/failsafe.h"

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <system_error>
#include <vector>

#include "managers/audio_files/path_text.h"
#include "managers/audio_files/sample_conversion.h"
#include "managers/audio_files/wav_file.h"
#include "managers/audio_files/wav_reader.h"
#include "support/io_error.h"
#include "support/whole_file.h"
#include "support/log.h"
#include "support/recognition_audio.h"

namespace velloran::managers {

using audio_files::AudioData;

namespace {

using audio_files::path_text;
constexpr std::string_view kTarget = "managers::failsafe";
constexpr std::string_view kHeldPrefix = "in_flight_";
constexpr std::string_view kHeldSuffix = ".wav";
// A held recording that cannot be read is kept under this prefix, out of the start-up scan.
constexpr std::string_view kUnreadablePrefix = "unreadable_";

bool is_held_name(std::string_view name) { return name.starts_with(kHeldPrefix) && name.ends_with(kHeldSuffix); }

Expected<std::filesystem::file_time_type, IoError> modification_time(const std::filesystem::path& path) {
  std::error_code ec;
  auto time = std::filesystem::last_write_time(path, ec);
  if (ec) return std::unexpected(IoError::from_error_code(ec));
  return time;
}

// Room for the chunks our own files put before the samples and a few foreign ones.
constexpr std::size_t kSlotHeadBytes = 64 * 1024;

AppResult<void> slot_unreadable(const std::string& shown, std::string_view reason) {
  log::error(kTarget, "Failed to open WAV file at {}: {}. File may be corrupted or missing.", support::log_value(shown), reason);
  return std::unexpected(AppError::file_system(fmt::format(
      "Failed to open failsafe WAV file at {}: {}. File may be corrupted or incomplete.", shown, reason)));
}

// The scan needs the duration only: it comes from the header, checked against the file's size,
// so a slot of any size costs one small read.
AppResult<std::uint64_t> slot_duration_ms(const std::filesystem::path& path) {
  const std::string shown = path_text(path);
  auto head = support::read_file_head(path, kSlotHeadBytes, support::Links::Refuse);
  if (!head) return std::unexpected(slot_unreadable(shown, head.error().message()).error());
  if (head->size > audio_files::kMaxWavFileBytes) {
    const auto reason = fmt::format("File too large: {} bytes where at most {} are read", head->size,
                                    audio_files::kMaxWavFileBytes);
    return std::unexpected(slot_unreadable(shown, reason).error());
  }
  auto wav = audio_files::parse_wav(head->bytes);
  if (!wav) return std::unexpected(slot_unreadable(shown, wav.error()).error());
  const auto data_offset = static_cast<std::uint64_t>(wav->data.data() - head->bytes.data());
  const std::uint64_t present = head->size > data_offset ? (head->size - data_offset) / 2 : 0;
  const std::uint64_t declared = wav->declared_data_size / 2;
  std::string unreadable;
  if (wav->format.audio_format != 1 || wav->format.bits_per_sample != 16)
    unreadable = fmt::format("cannot read samples of format {} with {} bits as 16-bit integers",
                             wav->format.audio_format, wav->format.bits_per_sample);
  else if (present < declared)
    unreadable = fmt::format("unexpected end of file at sample {}", present);
  if (!unreadable.empty())
    return std::unexpected(AppError::file_system(fmt::format(
        "Failed to read sample from failsafe file {}: {}. File may be truncated or corrupted.", shown, unreadable)));
  return declared * 1000 / wav->format.sample_rate;
}

AppResult<FailsafeEntry> entry_for_existing_file(const std::filesystem::path& path) {
  auto modified = modification_time(path);
  if (!modified)
    return std::unexpected(
        AppError::file_system(fmt::format("Failed to read metadata for {}: {}", path_text(path), modified.error())));
  auto duration = slot_duration_ms(path);
  if (!duration) return forward_error(std::move(duration));
  return FailsafeEntry{path, *duration,
                       std::chrono::time_point_cast<std::chrono::system_clock::duration>(
                           std::chrono::file_clock::to_sys(*modified))};
}

}  // namespace

AppResult<std::shared_ptr<FailsafeManager>> FailsafeManager::create(std::filesystem::path folder, std::size_t capacity,
                                                                     support::Clock& clock) {
  if (capacity < kMinCapacity)
    return std::unexpected(AppError::config(fmt::format("Failsafe capacity must be at least {}", kMinCapacity)));
  if (capacity > kRecommendedMaxCapacity)
    log::warn(kTarget, "Failsafe capacity {} exceeds recommended maximum of {}. This may use significant disk space.",
              capacity, kRecommendedMaxCapacity);
  log::info(kTarget, "Initializing FailsafeManager with capacity {} at {}", capacity, path_text(folder));

  auto created = support::ensure_folder(folder);
  if (!created)
    return std::unexpected(AppError::file_system(
        fmt::format("Failed to create failsafe directory at {}: {}", path_text(folder), created.error())));
  if (*created) log::debug(kTarget, "Created failsafe directory: {}", path_text(folder));

  std::shared_ptr<FailsafeManager> manager(new FailsafeManager(std::move(folder), capacity, clock));
  if (auto loaded = manager->load_existing(); !loaded) return forward_error(std::move(loaded));
  manager->keep_held_left_behind();
  log::info(kTarget, "FailsafeManager initialized successfully");
  return manager;
}

AppResult<void> FailsafeManager::load_existing() {
  log::debug(kTarget, "Loading existing failsafe recordings from {}", path_text(failsafe_dir_));
  std::vector<FailsafeEntry> entries;
  std::size_t corrupted = 0;
  for (std::size_t slot = 0; slot < capacity_; ++slot) {
    const auto path = slot_path(slot);
    if (!support::path_exists(path)) continue;
    auto entry = entry_for_existing_file(path);
    if (!entry) {
      log::warn(kTarget, "Skipping corrupted failsafe file {}: {}. File will be overwritten on next save.",
                support::log_value(path_text(path)), entry.error());
      ++corrupted;
      continue;
    }
    log::debug(kTarget, "Loaded existing failsafe recording: {}", support::log_value(path_text(path)));
    entries.push_back(std::move(*entry));
  }
  std::ranges::stable_sort(entries, {}, &FailsafeEntry::timestamp);

  auto buffer = buffer_.lock();
  if (!buffer)
    return std::unexpected(
        AppError::database(fmt::format("Failed to lock failsafe buffer during initialization: {}", buffer.error().message())));
  for (auto& entry : entries) (*buffer)->push_back(std::move(entry));
  if (corrupted > 0)
    log::info(kTarget, "Loaded {} existing failsafe recordings ({} corrupted files skipped)", (*buffer)->size(), corrupted);
  else
    log::info(kTarget, "Loaded {} existing failsafe recordings", (*buffer)->size());

  rotation_ = rotation_order();
  auto slot = current_slot_.lock();
  if (!slot)
    return std::unexpected(
        AppError::database(fmt::format("Failed to lock current_slot during initialization: {}", slot.error().message())));
  **slot = 0;
  log::debug(kTarget, "Set current_slot to {} for continued rotation", rotation_.front());
  return {};
}

// Slots without a file come first, so a recording left by a crash is never the next one
// overwritten; then the slots with one, in rotation from the oldest. Files that failed to load
// compete too: their slot is the one to overwrite first.
std::vector<std::size_t> FailsafeManager::rotation_order() const {
  log::debug(kTarget, "Determining next slot for failsafe rotation");
  std::vector<std::size_t> order;
  std::vector<bool> holds_file(capacity_, false);
  std::optional<std::pair<std::size_t, std::filesystem::file_time_type>> oldest;
  for (std::size_t slot = 0; slot < capacity_; ++slot) {
    const auto path = slot_path(slot);
    if (!support::path_exists(path)) {
      order.push_back(slot);
      continue;
    }
    holds_file[slot] = true;
    auto modified = modification_time(path);
    if (!modified) {
      log::warn(kTarget, "Failed to get metadata for {}: {}", support::log_value(path_text(path)), modified.error());
      continue;
    }
    // Strictly older only, so equal times keep the lowest slot.
    if (!oldest || *modified < oldest->second) oldest.emplace(slot, *modified);
  }
  if (order.size() == capacity_)
    log::debug(kTarget, "No existing failsafe files found, starting from slot 0");
  else if (!order.empty())
    log::debug(kTarget, "Slot {} holds no failsafe file, will use this slot next", order.front());
  else if (oldest)
    log::debug(kTarget, "Oldest failsafe file is at slot {}, will use this slot next", oldest->first);
  const std::size_t start = oldest ? oldest->first : 0;
  for (std::size_t step = 0; step < capacity_; ++step)
    if (const std::size_t slot = (start + step) % capacity_; holds_file[slot]) order.push_back(slot);
  return order;
}

AppResult<std::filesystem::path> FailsafeManager::take_slot() {
  auto current = current_slot_.lock();
  if (!current)
    return std::unexpected(AppError::database(
        fmt::format("Failed to lock current_slot during save operation: {}", current.error().message())));
  const std::size_t slot = rotation_[**current];
  **current = (**current + 1) % capacity_;
  log::debug(kTarget, "Using failsafe slot {}, next slot will be {}", slot, rotation_[**current]);
  return slot_path(slot);
}

AppResult<void> FailsafeManager::note_saved(const std::filesystem::path& path, std::uint64_t duration_ms,
                                            std::chrono::system_clock::time_point timestamp) {
  auto buffer = buffer_.lock();
  if (!buffer)
    return std::unexpected(
        AppError::database(fmt::format("Failed to lock failsafe buffer after disk write: {}", buffer.error().message())));
  auto& entries = **buffer;
  if (!entries.empty() && entries.size() >= capacity_) {
    log::debug(kTarget, "Circular buffer full, reusing slot for oldest entry: {}", path_text(entries.front().path));
    entries.pop_front();
  }
  entries.push_back(FailsafeEntry{path, duration_ms, timestamp});
  log::info(kTarget, "Saved recording to failsafe: {} (buffer: {}/{})", path_text(path), entries.size(), capacity_);
  return {};
}

AppResult<void> FailsafeManager::ensure_dir() const {
  auto created = support::ensure_folder(failsafe_dir_);
  if (!created)
    return std::unexpected(AppError::file_system(
        fmt::format("Failed to create failsafe directory at {}: {}", path_text(failsafe_dir_), created.error())));
  if (*created) log::warn(kTarget, "The failsafe directory was missing and has been created again: {}", path_text(failsafe_dir_));
  return {};
}

AppResult<void> FailsafeManager::save_recording(const AudioData& audio) {
  if (log::enabled(log::Level::Debug))
    log::debug(kTarget,
               "Saving recording to failsafe buffer (duration: {}ms, samples: {}, sample_rate: {}, capacity: {}/{})",
               audio.duration_ms, audio.samples.size(), audio.sample_rate, count().value_or(0), capacity_);
  const auto timestamp = clock_->system_now();

  if (auto folder = ensure_dir(); !folder) return folder;
  auto path = take_slot();
  if (!path) return forward_error(std::move(path));
  log::debug(kTarget, "Writing {} samples to failsafe file {} (sample_rate: {})", audio.samples.size(),
             path_text(*path), audio.sample_rate);
  if (auto written = write_slot_file(*path, audio.samples, audio.sample_rate); !written) {
    log::error(kTarget, "Failed to save failsafe recording to {}: {}", path_text(*path), written.error());
    return written;
  }
  log::debug(kTarget, "Successfully wrote failsafe file: {}", path_text(*path));
  return note_saved(*path, audio.duration_ms, timestamp);
}

AppResult<std::filesystem::path> FailsafeManager::hold(std::span<const float> samples, std::uint32_t sample_rate) {
  if (auto folder = ensure_dir(); !folder) return forward_error(std::move(folder));
  const auto since_epoch = clock_->system_now().time_since_epoch();
  const auto path = failsafe_dir_ / fmt::format("{}{}_{}{}", kHeldPrefix,
                                                std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count(),
                                                held_count_++, kHeldSuffix);
  if (auto written = write_slot_file(path, samples, sample_rate); !written) {
    log::error(kTarget, "Failed to hold recording in {}: {}", path_text(path), written.error());
    return forward_error(std::move(written));
  }
  log::debug(kTarget, "Held recording of {} samples in {}", samples.size(), path_text(path));
  return path;
}

AppResult<void> FailsafeManager::keep_held(const std::filesystem::path& held, std::uint64_t duration_ms) {
  const auto timestamp = clock_->system_now();
  auto path = take_slot();
  if (!path) return forward_error(std::move(path));
  std::error_code ec;
  std::filesystem::rename(held, *path, ec);
  if (ec) {
    auto error = AppError::file_system(fmt::format("Failed to move held recording {} to failsafe file {}: {}",
                                                   path_text(held), path_text(*path), IoError::from_error_code(ec)));
    log::error(kTarget, "Failed to save failsafe recording to {}: {}", path_text(*path), error);
    return std::unexpected(std::move(error));
  }
  return note_saved(*path, duration_ms, timestamp);
}

void FailsafeManager::drop_held(const std::filesystem::path& held) {
  std::error_code ec;
  if (!std::filesystem::remove(held, ec) && ec)
    log::warn(kTarget, "Failed to remove held recording {}: {}", path_text(held), IoError::from_error_code(ec));
}

// What a kill or an abort left in the folder. Each held file is a dictation it interrupted, kept
// into the ring oldest first; the temporary of a write it cut off is removed; a held file that
// cannot be read is set aside once, so that no later start meets it again.
void FailsafeManager::keep_held_left_behind() {
  std::vector<std::pair<std::filesystem::file_time_type, std::filesystem::path>> held;
  std::vector<std::filesystem::path> cut_off;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(failsafe_dir_, ec)) {
    const std::string name = entry.path().filename().string();
    if (is_cut_off_write(name)) {
      if (!entry.is_directory(ec)) cut_off.push_back(entry.path());
      continue;
    }
    if (!is_held_name(name) || !entry.is_regular_file(ec)) continue;
    if (auto modified = modification_time(entry.path())) held.emplace_back(*modified, entry.path());
  }
  for (const auto& path : cut_off) {
    if (std::filesystem::remove(path, ec))
      log::info(kTarget, "Removed the unfinished write {}", path_text(path));
    else if (ec)
      log::warn(kTarget, "Failed to remove the unfinished write {}: {}", path_text(path), IoError::from_error_code(ec));
  }
  std::ranges::sort(held);
  for (const auto& [modified, path] : held) {
    auto duration = slot_duration_ms(path);
    if (!duration) {
      set_aside_unreadable(path, duration.error());
      continue;
    }
    if (keep_held(path, *duration))
      log::info(kTarget, "Kept the recording of an interrupted dictation in the failsafe ring: {}", path_text(path));
  }
}

// The temporary a write of a slot or of a held recording leaves when it is cut off.
bool FailsafeManager::is_cut_off_write(std::string_view name) const {
  if (!name.ends_with(support::kPartialWriteSuffix)) return false;
  name.remove_suffix(support::kPartialWriteSuffix.size());
  if (is_held_name(name)) return true;
  for (std::size_t slot = 0; slot < capacity_; ++slot)
    if (slot_path(slot).filename().string() == name) return true;
  return false;
}

void FailsafeManager::set_aside_unreadable(const std::filesystem::path& held, const AppError& error) const {
  const auto aside = failsafe_dir_ / fmt::format("{}{}", kUnreadablePrefix, held.filename().string());
  std::error_code ec;
  std::filesystem::rename(held, aside, ec);
  if (ec) {
    log::warn(kTarget, "Failed to set unreadable held recording {} aside: {}", path_text(held), IoError::from_error_code(ec));
    return;
  }
  log::warn(kTarget, "Set unreadable held recording {} aside as {}: {}", path_text(held), path_text(aside), error);
}

AppResult<void> FailsafeManager::write_slot_file(const std::filesystem::path& path, std::span<const float> samples,
                                                 std::uint32_t sample_rate) const {
  const std::string shown = path_text(path);
  if (!audio_files::fits_wav(samples.size()))
    return std::unexpected(AppError::file_system(fmt::format(
        "Failed to create failsafe WAV file at {}: {} samples exceed the size a WAV header can describe", shown,
        samples.size())));
  const auto bytes = audio_files::encode_wav_mono16(samples, sample_rate, audio_files::to_pcm16_saturated);
  // Through a temporary, so a full disk costs this recording only, never the one in the slot.
  auto written = support::replace_whole_file(path, bytes);
  if (written) return {};

  const auto& failure = written.error();
  if (failure.stage == support::WriteStage::Close)
    return std::unexpected(AppError::file_system(
        fmt::format("Failed to finalize failsafe WAV file at {}: {}", shown, failure.error)));
  if (failure.stage == support::WriteStage::Write && failure.bytes_written >= audio_files::kWavHeaderBytes) {
    const std::size_t sample = (failure.bytes_written - audio_files::kWavHeaderBytes) / 2;
    return std::unexpected(AppError::file_system(
        fmt::format("Failed to write sample {} to failsafe file {}: {}. Disk may be full.", sample, shown, failure.error)));
  }
  return std::unexpected(AppError::file_system(fmt::format(
      "Failed to create failsafe WAV file at {}: {}. Check disk space and permissions.", shown, failure.error)));
}

AppResult<std::size_t> FailsafeManager::count() const {
  auto buffer = buffer_.lock();
  if (!buffer)
    return std::unexpected(AppError::database(fmt::format("Failed to lock failsafe buffer: {}", buffer.error().message())));
  return (*buffer)->size();
}

std::filesystem::path FailsafeManager::slot_path(std::size_t slot) const {
  return failsafe_dir_ / fmt::format("failsafe_{}.wav", slot);
}

FailsafeManager::~FailsafeManager() {
  log::debug(kTarget, "FailsafeManager dropped, failsafe recordings preserved on disk");
}

}  // namespace velloran::managers
