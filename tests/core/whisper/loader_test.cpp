#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <map>

#include "core/whisper/whisper_context.h"
#include "log_capture.h"
#include "rig.h"
#include "software_gpu_as_hardware.h"
#include "support/log.h"

namespace velloran::core::whisper::testing {
namespace {

using log::Level;

const std::string no_context = "Failed to create a new whisper context.";
const GpuDevice lavapipe{"llvmpipe (LLVM 15.0.6, 256 bits)", false};
const GpuDevice card{"Radeon RX 7600", true};

struct Load {
  bool use_gpu;
  int gpu_device;
  bool flash_attn;
  friend bool operator==(const Load&, const Load&) = default;
};
const Load gpu0{true, 0, true};
const Load cpu{false, 0, false};

struct Case {
  const char* name;
  std::map<std::string, std::string> env = {};
  bool cpu_only = false;
  std::vector<GpuDevice> devices = {card};
  bool software_gpu_as_hardware = false;
  std::deque<bool> load_results = {};
  std::vector<Load> loads = {};
  std::string outcome = {};  // the description, or the error text
  std::vector<std::pair<Level, std::string>> logged = {};
  std::vector<std::string> not_logged = {};
  BackendRuntimeStatus status = {};
};

std::string skipped_reason = "no hardware GPU; skipped software Vulkan device 'llvmpipe (LLVM 15.0.6, 256 bits)'";

const Case cases[] = {
    {.name = "hardware GPU",
     .loads = {gpu0},
     .outcome = "Whisper backend: Vulkan GPU (flash_attn=true, loaded in {X}ms)",
     .status = {"vulkan", std::nullopt, 0, false}},
    {.name = "GPU fails",
     .load_results = {false, true},
     .loads = {gpu0, cpu},
     .outcome = "Whisper backend: CPU (fallback after Vulkan init failure, flash_attn=true, loaded in {X}ms)",
     .logged = {{Level::Warn, "Vulkan GPU init failed in AudioService (error): " + no_context + ". Falling back to CPU."}},
     .status = {"cpu", "Vulkan GPU init failed: " + no_context, 1, false}},
    {.name = "both fail",
     .load_results = {false, false},
     .loads = {gpu0, cpu},
     .outcome = "Failed to load model after GPU fallback: " + no_context,
     .status = {"none", "Vulkan GPU init failed: " + no_context, 1, false}},
    {.name = "forced CPU wins over the simulated failure",
     .env = {{"MARVOLEN_FORCE_CPU", " TRUE "}, {"MARVOLEN_SIMULATE_GPU_FAIL", "1"}},
     .loads = {cpu},
     .outcome = "Whisper backend: CPU (forced by MARVOLEN_FORCE_CPU, flash_attn=true, loaded in {X}ms)",
     .not_logged = {"Simulating GPU failure for testing"},
     .status = {"cpu", std::nullopt, 0, true}},
    {.name = "forced CPU fails",
     .env = {{"MARVOLEN_FORCE_CPU", "yes"}},
     .load_results = {false},
     .loads = {cpu},
     .outcome = "CPU init failed (forced by MARVOLEN_FORCE_CPU): " + no_context,
     .status = {"none", std::nullopt, 0, true}},
    {.name = "words that do not force",
     .env = {{"MARVOLEN_FORCE_CPU", "on"}, {"MARVOLEN_SIMULATE_GPU_FAIL", "0"}},
     .loads = {gpu0},
     .outcome = "Whisper backend: Vulkan GPU (flash_attn=true, loaded in {X}ms)",
     .status = {"vulkan", std::nullopt, 0, false}},
    {.name = "simulated GPU failure",
     .env = {{"MARVOLEN_SIMULATE_GPU_FAIL", "true"}},
     .loads = {cpu},
     .outcome = "Whisper backend: CPU (fallback after Vulkan init failure, flash_attn=true, loaded in {X}ms)",
     .logged = {{Level::Info, "Simulating GPU failure for testing"}},
     .not_logged = {"Vulkan GPU init failed in AudioService (error): " + no_context + ". Falling back to CPU."},
     .status = {"cpu", "simulated GPU failure (MARVOLEN_SIMULATE_GPU_FAIL)", 1, false}},
    {.name = "cpu_only setting",
     .cpu_only = true,
     .loads = {cpu},
     .outcome = "Whisper backend: CPU (forced by hardware_acceleration_mode=cpu_only, flash_attn=true, loaded in {X}ms)",
     .status = {"cpu", std::nullopt, 0, true}},
    {.name = "only a software device",
     .devices = {lavapipe},
     .loads = {cpu},
     .outcome = "Whisper backend: CPU (" + skipped_reason + ", flash_attn=true, loaded in {X}ms)",
     .logged = {{Level::Info, "Loading Whisper on the CPU: " + skipped_reason}},
     .status = {"cpu", skipped_reason, 0, false}},
    {.name = "no device",
     .devices = {},
     .load_results = {false},
     .loads = {cpu},
     .outcome = "CPU init failed (no hardware GPU): " + no_context,
     .status = {"none", "no hardware GPU; no Vulkan device found", 0, false}},
    {.name = "a hardware GPU after the software one",
     .devices = {lavapipe, card},
     .loads = {{true, 1, true}},
     .outcome = "Whisper backend: Vulkan GPU (flash_attn=true, loaded in {X}ms)",
     .status = {"vulkan", std::nullopt, 0, false}},
    {.name = "software device offered as hardware by a test library",
     .devices = {lavapipe},
     .software_gpu_as_hardware = true,
     .loads = {gpu0},
     .outcome = "Whisper backend: Vulkan GPU (flash_attn=true, loaded in {X}ms)",
     .status = {"vulkan", std::nullopt, 0, false}},
};

TEST(LoadWhisperContext, BackEndChoice) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    for (const auto& [name, value] : c.env) rig.env->set(name, value);
    rig.library->script.gpu_devices = c.devices;
    rig.library->script.load_results = c.load_results;
    auto runtime = rig.runtime();
    if (c.software_gpu_as_hardware) runtime.library = std::make_shared<fixtures::SoftwareGpuAsHardware>(runtime.library);
    fixtures::ScopedLogCapture capture;

    auto loaded = load_whisper_context(runtime, "/models/m.bin", true, c.cpu_only);

    std::vector<Load> loads = {};
    for (const auto& p : rig.library->calls.loads) loads.push_back({p.use_gpu, p.gpu_device, p.flash_attn});
    EXPECT_EQ(loads, c.loads);
    EXPECT_EQ(rig.library->calls.load_paths.back(), "/models/m.bin");
    if (loaded) {
      EXPECT_NE(loaded->model, nullptr);
      EXPECT_EQ(loaded->backend_description, c.outcome);
    } else {
      EXPECT_EQ(loaded.error(), c.outcome);
    }
    for (const auto& [level, message] : c.logged) EXPECT_TRUE(capture->contains(level, message)) << message;
    for (const auto& message : c.not_logged)
      for (auto level : {Level::Info, Level::Warn}) EXPECT_FALSE(capture->contains(level, message)) << message;
    EXPECT_EQ(rig.status->status(), c.status);
  }
}

TEST(LoadWhisperContext, StatusFileFollowsEveryLoad) {
  Rig rig;
  auto runtime = rig.runtime();
  rig.library->script.load_results = {false, true, true};
  ASSERT_TRUE(load_whisper_context(runtime, "m.bin", false));
  // Nothing is remembered: the next load tries the GPU again.
  ASSERT_TRUE(load_whisper_context(runtime, "m.bin", false));
  EXPECT_TRUE(rig.library->calls.loads.back().use_gpu);
  rig.library->script.gpu_devices = {lavapipe};
  ASSERT_TRUE(load_whisper_context(runtime, "m.bin", false));

  std::ifstream in(rig.app_data() / "diagnostics" / "backend-runtime-status.json");
  auto json = nlohmann::ordered_json::parse(in);
  EXPECT_EQ(json, nlohmann::ordered_json::parse(R"({"actual_backend": "cpu", "last_fallback_reason": ")" +
                                                skipped_reason +
                                                R"(", "gpu_failure_count": 1, "session_force_cpu": false})"));
}

TEST(LoadWhisperContext, UnwritableStatusFileDoesNotFailTheLoad) {
  Rig rig;
  rig.put_file(rig.app_data() / "diagnostics");  // a file where the folder should be
  fixtures::ScopedLogCapture capture;
  EXPECT_TRUE(load_whisper_context(rig.runtime(), "m.bin", false));
  EXPECT_EQ(capture->messages(Level::Warn).size(), 1u);
}

TEST(WithLoadTime, ReplacesEveryPlaceholder) {
  EXPECT_EQ(with_load_time("a {X} b {X}ms", 1234), "a 1234 b 1234ms");
  EXPECT_EQ(with_load_time("none", 5), "none");
}

}  // namespace
}  // namespace velloran::core::whisper::testing
