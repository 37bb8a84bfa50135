#include "core/whisper/whisper_library.h"

#include <ggml-backend.h>
#include <whisper.h>

#ifdef VELLORAN_HAS_VULKAN
#include <vulkan/vulkan.h>
#endif

#include <exception>
#include <map>
#include <mutex>
#include <string_view>
#include <utility>

#include "core/log_targets.h"
#include "core/whisper/engine_marked_library.h"
#include "support/log.h"
#include "support/utf8.h"

namespace velloran::core::whisper {
namespace {

constexpr std::string_view kTarget = kAudioServiceLogTarget;
// The library's own lines.
constexpr std::string_view kLibraryTarget = "whisper";

void forward_library_log(ggml_log_level level, const char* text, void*) {
  if (!text) return;
  auto line = support::trim_white_space(text);
  if (line.empty()) return;
  if (level == GGML_LOG_LEVEL_ERROR)
    log::warn(kLibraryTarget, "{}", line);
  else
    log::debug(kLibraryTarget, "{}", line);
}

void install_log_forwarding() {
  static std::once_flag once;
  std::call_once(once, [] { whisper_log_set(forward_library_log, nullptr); });
}

class WhisperCppModel;

class WhisperCppState final : public InferenceState {
 public:
  WhisperCppState(std::shared_ptr<WhisperCppModel> model, whisper_state* state)
      : model_(std::move(model)), state_(state) {}
  ~WhisperCppState() override { whisper_free_state(state_); }
  WhisperCppState(const WhisperCppState&) = delete;
  WhisperCppState& operator=(const WhisperCppState&) = delete;

  int run(const DecodeParams& params, std::span<const float> samples) override;
  int segment_count() const override { return whisper_full_n_segments_from_state(state_); }
  const char* segment_text(int index) const override {
    return whisper_full_get_segment_text_from_state(state_, index);
  }

 private:
  std::shared_ptr<WhisperCppModel> model_;
  whisper_state* state_;
};

class WhisperCppModel final : public LoadedModel {
 public:
  explicit WhisperCppModel(whisper_context* context) : context_(context) {}
  ~WhisperCppModel() override { whisper_free(context_); }
  WhisperCppModel(const WhisperCppModel&) = delete;
  WhisperCppModel& operator=(const WhisperCppModel&) = delete;

  whisper_context* context() const { return context_; }

  std::unique_ptr<InferenceState> create_state() override {
    try {
      whisper_state* state = whisper_init_state(context_);
      if (!state) return nullptr;
      return std::make_unique<WhisperCppState>(std::static_pointer_cast<WhisperCppModel>(shared_from_this()), state);
    } catch (const std::exception& e) {
      log::error(kTarget, "Recognition library failed while creating a state: {}", e.what());
      return nullptr;
    }
  }

  std::optional<std::vector<std::int32_t>> tokenize(const std::string& text, int max_tokens) override {
    std::vector<whisper_token> tokens(static_cast<std::size_t>(max_tokens));
    int count = whisper_tokenize(context_, text.c_str(), tokens.data(), max_tokens);
    if (count < 0) return std::nullopt;
    tokens.resize(static_cast<std::size_t>(count));
    return std::vector<std::int32_t>(tokens.begin(), tokens.end());
  }

 private:
  whisper_context* context_;
};

int WhisperCppState::run(const DecodeParams& params, std::span<const float> samples) {
  auto full = whisper_full_default_params(WHISPER_SAMPLING_GREEDY);
  full.greedy.best_of = 1;
  full.n_threads = params.n_threads;
  full.translate = false;
  full.no_timestamps = params.no_timestamps;
  full.language = params.language ? params.language->c_str() : nullptr;
  if (!params.prompt_tokens.empty()) {
    full.prompt_tokens = params.prompt_tokens.data();
    full.prompt_n_tokens = static_cast<int>(params.prompt_tokens.size());
  }
  if (params.quiet) {
    full.print_special = false;
    full.print_progress = false;
    full.print_realtime = false;
    full.print_timestamps = false;
  }
  try {
    return whisper_full_with_state(model_->context(), state_, full, samples.data(), static_cast<int>(samples.size()));
  } catch (const std::exception& e) {
    log::error(kTarget, "Recognition library failed during inference: {}", e.what());
    return kLibraryExceptionCode;
  }
}

#ifdef VELLORAN_HAS_VULKAN
// Vulkan's own word on each device: ggml reports every Vulkan device as a GPU, a software
// renderer included.
std::map<std::string, VkPhysicalDeviceType> vulkan_device_types() {
  std::map<std::string, VkPhysicalDeviceType> types;
  VkApplicationInfo app{};
  app.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
  app.pApplicationName = "velloran";
  app.apiVersion = VK_API_VERSION_1_0;
  VkInstanceCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
  info.pApplicationInfo = &app;
  VkInstance instance = VK_NULL_HANDLE;
  if (vkCreateInstance(&info, nullptr, &instance) != VK_SUCCESS) return types;
  std::uint32_t count = 0;
  vkEnumeratePhysicalDevices(instance, &count, nullptr);
  std::vector<VkPhysicalDevice> devices(count);
  vkEnumeratePhysicalDevices(instance, &count, devices.data());
  for (std::uint32_t i = 0; i < count; ++i) {
    VkPhysicalDeviceProperties props{};
    vkGetPhysicalDeviceProperties(devices[i], &props);
    types.emplace(props.deviceName, props.deviceType);
  }
  vkDestroyInstance(instance, nullptr);
  return types;
}

bool is_hardware_vulkan_device(const std::map<std::string, VkPhysicalDeviceType>& types, const std::string& name) {
  auto it = types.find(name);
  return it != types.end() &&
         (it->second == VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU || it->second == VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU);
}
#endif

class WhisperCppLibrary final : public RecognitionLibrary {
 public:
  WhisperCppLibrary() { install_log_forwarding(); }

  std::shared_ptr<LoadedModel> load(const std::string& path, const ContextParams& params) override {
    auto cparams = whisper_context_default_params();
    cparams.use_gpu = params.use_gpu;
    cparams.flash_attn = params.flash_attn;
    cparams.gpu_device = params.gpu_device;
    cparams.dtw_token_timestamps = false;
    cparams.dtw_aheads_preset = WHISPER_AHEADS_NONE;
    cparams.dtw_n_top = -1;
    cparams.dtw_aheads = {0, nullptr};
    cparams.dtw_mem_size = 134217728;
    try {
      whisper_context* context = whisper_init_from_file_with_params_no_state(path.c_str(), cparams);
      if (!context) return nullptr;
      return std::make_shared<WhisperCppModel>(context);
    } catch (const std::exception& e) {
      log::error(kTarget, "Recognition library failed while loading: {}", e.what());
      return nullptr;
    }
  }

  // Asked name by name: whisper_lang_id logs an error for every code it does not know.
  bool knows_language(const std::string& code) override {
    for (int id = 0; id <= whisper_lang_max_id(); ++id)
      if (code == whisper_lang_str(id) || code == whisper_lang_str_full(id)) return true;
    return false;
  }

  std::vector<GpuDevice> gpu_devices() override {
    std::vector<GpuDevice> devices;
    try {
#ifdef VELLORAN_HAS_VULKAN
      std::map<std::string, VkPhysicalDeviceType> vulkan_types;
      bool vulkan_probed = false;
#endif
      for (std::size_t i = 0; i < ggml_backend_dev_count(); ++i) {
        ggml_backend_dev_t device = ggml_backend_dev_get(i);
        if (ggml_backend_dev_type(device) != GGML_BACKEND_DEVICE_TYPE_GPU) continue;
        GpuDevice entry{ggml_backend_dev_description(device), true};
#ifdef VELLORAN_HAS_VULKAN
        if (std::string_view(ggml_backend_reg_name(ggml_backend_dev_backend_reg(device))) == "Vulkan") {
          if (!std::exchange(vulkan_probed, true)) vulkan_types = vulkan_device_types();
          entry.hardware = is_hardware_vulkan_device(vulkan_types, entry.description);
        }
#endif
        devices.push_back(std::move(entry));
      }
    } catch (const std::exception& e) {
      log::warn(kTarget, "Could not list GPU devices: {}", e.what());
    }
    return devices;
  }
};

}  // namespace

std::shared_ptr<RecognitionLibrary> whisper_cpp_library() {
  return engine_marked_library([] { return std::make_shared<WhisperCppLibrary>(); });
}

}  // namespace velloran::core::whisper
