#pragma once
// Where the whisper model file is. Nothing is cached: every call reads the environment and the
// file system afresh. A file that could have been planted, whether searched for or named by the
// environment or the settings, is skipped with a warning.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "os/environment.h"
#include "os/file_trust.h"
#include "os/process_info.h"
#include "settings/app_settings.h"

namespace velloran::core::whisper {

using settings::WhisperModel;

// Why a model file must not be loaded; none when it may.
using UntrustedReason = std::function<std::optional<std::string>(const std::filesystem::path&)>;

// The places the search looks at.
struct ModelLocator {
  std::shared_ptr<const os::Environment> environment;
  std::shared_ptr<const os::ProcessInfo> process;
  // The application-data folder, or nothing when it cannot be determined.
  std::function<std::optional<std::filesystem::path>()> app_data_dir;
  // Asked of every file the search finds and of every named file; none trusts all.
  UntrustedReason untrusted = {};
};

// The application-data folder of the settings, the running executable and the current folder;
// the files found are asked of the trust, and so are the shared folders the data folder may be in.
ModelLocator system_model_locator(std::shared_ptr<const os::Environment> environment,
                                  std::shared_ptr<const os::ProcessInfo> process,
                                  std::shared_ptr<const os::FileTrust> trust);

// Every known model file, the large one first: the lenient fallback's search order.
std::span<const std::string_view> all_model_file_names();

// An existing regular file; links are followed, folders do not count.
bool is_model_candidate(const std::filesystem::path& path);

// WHISPER_MODEL, else MARVOLEN_MODEL_PATH; unset or not valid Unicode counts as absent.
std::optional<std::string> model_path_override(const os::Environment& environment);

std::optional<std::filesystem::path> find_model_file_in(const std::filesystem::path& base, WhisperModel model,
                                                        bool include_base, const UntrustedReason& untrusted = {});
std::optional<std::filesystem::path> find_any_model_file_in(const std::filesystem::path& base, bool include_base,
                                                            const UntrustedReason& untrusted = {});
// A hit beside the base itself keeps its "." segment (base/./name).
std::optional<std::filesystem::path> find_model_file_in_current_dir(const std::filesystem::path& base,
                                                                    WhisperModel model,
                                                                    const UntrustedReason& untrusted = {});

// Which file to load now: any override that exists, else the model's file, else any known model.
std::optional<std::filesystem::path> resolve_model_path(const ModelLocator& locator, WhisperModel model,
                                                        const std::optional<std::string>& model_path);
// Where this model's file is: overrides only under one of its names, never another model's file.
std::optional<std::filesystem::path> resolve_model_path_for(const ModelLocator& locator, WhisperModel model,
                                                            const std::optional<std::string>& model_path);
std::optional<std::filesystem::path> model_path_from_settings(const ModelLocator& locator,
                                                              const settings::AppSettings& settings);

// Why a named file that exists (the environment's override, then the settings' path) is not
// used; none when every such file may be.
std::optional<std::string> refused_named_model_file(const ModelLocator& locator,
                                                    const std::optional<std::string>& model_path);
// "No Whisper model path found", followed by the reason a named file was refused, if one was.
std::string missing_model_message(const ModelLocator& locator, const std::optional<std::string>& model_path);

// The path as text; bytes that are not UTF-8 become U+FFFD.
std::string path_display_text(const std::filesystem::path& path);

}  // namespace velloran::core::whisper
