#include "core/whisper/whisper_context.h"

#include <fmt/format.h>

#include <chrono>

#include "core/log_targets.h"
#include "core/whisper/env_flags.h"
#include "support/log.h"

namespace velloran::core::whisper {
namespace {

constexpr std::string_view kTarget = kAudioServiceLogTarget;

std::string_view bool_text(bool value) { return value ? "true" : "false"; }

// How one CPU load is described and reported, by the reason the CPU runs.
struct CpuLoad {
  std::string description_reason;  // inside "Whisper backend: CPU (...)"
  std::string error_prefix;
  LoadOutcome outcome;
};

Expected<LoadedContext, std::string> load_on_cpu(const RecognitionRuntime& runtime, const std::string& path,
                                                      bool flash_attn, CpuLoad how) {
  auto model = runtime.library->load(path, ContextParams{.use_gpu = false, .flash_attn = false, .gpu_device = 0});
  how.outcome.backend = model ? Backend::Cpu : Backend::None;
  if (runtime.status) runtime.status->record(how.outcome);
  if (!model) return std::unexpected(how.error_prefix + std::string(kLibraryContextError));
  return LoadedContext{std::move(model), fmt::format("Whisper backend: CPU ({}, flash_attn={}, loaded in {{X}}ms)",
                                                     how.description_reason, bool_text(flash_attn))};
}

LoadOutcome outcome(std::optional<std::string> fallback_reason, bool gpu_failed, bool forced_cpu) {
  LoadOutcome result;
  result.fallback_reason = std::move(fallback_reason);
  result.gpu_failed = gpu_failed;
  result.forced_cpu = forced_cpu;
  return result;
}

CpuLoad fallback_after_gpu_failure(std::string reason) {
  return {"fallback after Vulkan init failure", "Failed to load model after GPU fallback: ",
          outcome(std::move(reason), true, false)};
}

// The index among the library's GPU devices to use, or the reason there is none worth trying.
Expected<int, std::string> choose_gpu_device(const RecognitionRuntime& runtime) {
  auto devices = runtime.library->gpu_devices();
  for (std::size_t i = 0; i < devices.size(); ++i)
    if (devices[i].hardware) return static_cast<int>(i);
  if (devices.empty()) return std::unexpected(std::string("no hardware GPU; no Vulkan device found"));
  std::string names;
  for (const auto& device : devices) names += fmt::format("{}'{}'", names.empty() ? "" : ", ", device.description);
  return std::unexpected(fmt::format("no hardware GPU; skipped software Vulkan device {}", names));
}

}  // namespace

WhisperContextSlot make_whisper_context_slot() { return std::make_shared<support::Guarded<ModelHandle>>(); }

ModelChangedFlag make_model_changed_flag() { return std::make_shared<std::atomic<bool>>(false); }

Expected<LoadedContext, std::string> load_whisper_context(const RecognitionRuntime& runtime,
                                                               const std::string& path, bool flash_attn,
                                                               bool cpu_only) {
  const os::Environment& environment = *runtime.environment;
  bool forced = env_flag_enabled(environment, kForceCpuVariable);
  if (forced || cpu_only) {
    std::string why = forced ? "forced by MARVOLEN_FORCE_CPU" : "forced by hardware_acceleration_mode=cpu_only";
    return load_on_cpu(runtime, path, flash_attn,
                       {why, fmt::format("CPU init failed ({}): ", why), outcome(std::nullopt, false, true)});
  }
  if (env_flag_enabled(environment, kSimulateGpuFailVariable)) {
    log::info(kTarget, "Simulating GPU failure for testing");
    return load_on_cpu(runtime, path, flash_attn, fallback_after_gpu_failure("simulated GPU failure (MARVOLEN_SIMULATE_GPU_FAIL)"));
  }

  auto device = choose_gpu_device(runtime);
  if (!device) {
    // A software renderer is many times slower than the CPU back end: nothing failed, the
    // GPU is simply not worth trying.
    log::info(kTarget, "Loading Whisper on the CPU: {}", device.error());
    return load_on_cpu(runtime, path, flash_attn,
                       {device.error(), "CPU init failed (no hardware GPU): ", outcome(device.error(), false, false)});
  }

  auto model =
      runtime.library->load(path, ContextParams{.use_gpu = true, .flash_attn = flash_attn, .gpu_device = *device});
  if (model) {
    if (runtime.status) {
      LoadOutcome on_gpu;
      on_gpu.backend = Backend::Vulkan;
      runtime.status->record(on_gpu);
    }
    return LoadedContext{std::move(model),
                         fmt::format("Whisper backend: Vulkan GPU (flash_attn={}, loaded in {{X}}ms)", bool_text(flash_attn))};
  }
  log::warn(kTarget, "Vulkan GPU init failed in AudioService (error): {}. Falling back to CPU.", kLibraryContextError);
  return load_on_cpu(runtime, path, flash_attn,
                     fallback_after_gpu_failure(fmt::format("Vulkan GPU init failed: {}", kLibraryContextError)));
}

std::string with_load_time(std::string description, std::uint64_t milliseconds) {
  const std::string placeholder = "{X}";
  const std::string value = std::to_string(milliseconds);
  for (auto at = description.find(placeholder); at != std::string::npos; at = description.find(placeholder, at + value.size()))
    description.replace(at, placeholder.size(), value);
  return description;
}

Expected<void, std::string> lazy_load_model(const RecognitionRuntime& runtime, support::Guarded<ModelHandle>& slot,
                                                 std::atomic<bool>& model_changed, const LazyLoadRequest& request) {
  auto guard = slot.lock();
  if (!guard) return std::unexpected(fmt::format("Failed to lock whisper context: {}", guard.error().message()));
  if (model_changed.exchange(false)) {
    guard.value()->reset();
    log::info(kTarget, "AudioService: model selection changed; reloading on this transcription");
  }
  if (**guard) return {};

  auto path = resolve_model_path(runtime.locator, request.selected_model, request.model_path);
  if (!path) {
    auto message = missing_model_message(runtime.locator, request.model_path);
    log::error(kTarget, "{}", message);
    return std::unexpected(std::move(message));
  }
  auto started = std::chrono::steady_clock::now();
  auto shown = path_display_text(*path);
  auto loaded = load_whisper_context(runtime, shown, request.flash_attn, request.cpu_only);
  if (!loaded) {
    auto message = fmt::format("Whisper model load failed: {}", loaded.error());
    log::error(kTarget, "{}", support::log_value(message));
    return std::unexpected(message);
  }
  **guard = std::move(loaded->model);
  auto ms = static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count());
  log::info(kTarget, "Whisper model lazy-loaded: {}", support::log_value(shown));
  log::info(kTarget, "{}", with_load_time(loaded->backend_description, ms));
  log::info(kTarget, "Whisper model load took {} ms", ms);
  return {};
}

}  // namespace velloran::core::whisper
