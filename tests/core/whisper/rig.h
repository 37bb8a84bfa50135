#pragma once
// A recognition runtime over the simulated desktop, a temporary folder and a library of choice.

#include <filesystem>
#include <memory>

#include "core/whisper/runtime.h"
#include "fake_library.h"
#include "log_capture.h"
#include "os/sim/sim_cpu_topology.h"
#include "os/sim/sim_desktop.h"
#include "support/log.h"
#include "temp_dir.h"

namespace velloran::core::whisper::testing {

struct Rig {
  fixtures::TempDir temp{"recognition"};
  std::shared_ptr<os::sim::SimEnvironment> env = std::make_shared<os::sim::SimEnvironment>();
  std::shared_ptr<os::sim::SimProcessInfo> process = std::make_shared<os::sim::SimProcessInfo>();
  std::shared_ptr<os::sim::SimCpuTopology> cpu = std::make_shared<os::sim::SimCpuTopology>();
  std::shared_ptr<FakeLibrary> library = std::make_shared<FakeLibrary>();
  std::shared_ptr<BackendStatusRecorder> status = std::make_shared<BackendStatusRecorder>(app_data() / "diagnostics");
  bool app_data_known = true;

  Rig();
  std::filesystem::path app_data() const { return temp.path() / "data"; }
  std::filesystem::path exe_dir() const { return temp.path() / "app"; }
  std::filesystem::path cwd() const { return temp.path() / "cwd"; }

  ModelLocator locator() const;
  // The fake library unless another one is given.
  RecognitionRuntime runtime(std::shared_ptr<RecognitionLibrary> other = nullptr) const;
  // Creates the file (and its folders) with a few bytes.
  std::filesystem::path put_file(const std::filesystem::path& path) const;
};

}  // namespace velloran::core::whisper::testing
