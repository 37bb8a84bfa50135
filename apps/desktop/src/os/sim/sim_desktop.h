#pragma once
// A deterministic in-process desktop for tests: every facility is scripted and observable.

#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "os/facilities.h"
#include "os/sim/sim_file_trust.h"
#include "os/sim/sim_registry.h"
#include "support/expected.h"

namespace velloran::os::sim {

class SimEnvironment final : public Environment {
 public:
  std::optional<std::string> get(std::string_view name) const override;
  void set(std::string name, std::string value);
  void unset(const std::string& name);

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::string, std::less<>> vars_;
};

class SimProcessInfo final : public ProcessInfo {
 public:
  Expected<std::filesystem::path, std::string> current_exe() const override;
  Expected<std::filesystem::path, std::string> current_dir() const override;
  std::filesystem::path temp_dir() const override;

  void set_current_exe(Expected<std::filesystem::path, std::string> exe);
  void set_current_dir(Expected<std::filesystem::path, std::string> dir);
  void set_temp_dir(std::filesystem::path dir);

 private:
  mutable std::mutex mutex_;
  Expected<std::filesystem::path, std::string> exe_ = std::filesystem::path("/sim/app/velloran");
  Expected<std::filesystem::path, std::string> cwd_ = std::filesystem::path("/sim/cwd");
  std::filesystem::path temp_ = "/sim/tmp";
};

struct Launch {
  std::string program;
  std::vector<std::string> args;
};

class SimLauncher final : public Launcher {
 public:
  Expected<void, std::string> spawn_detached(const std::string& program,
                                                  const std::vector<std::string>& args) override;
  // Ends at once with exit code 0 unless an outcome is scripted for the program.
  Expected<std::optional<int>, std::string> start_watched(const std::string& program,
                                                          const std::vector<std::string>& args,
                                                          std::chrono::milliseconds watch) override;
  Expected<void, std::string> open_path(const std::filesystem::path& path) override;

  // Every later watched start of the program gives this: an exit code, nothing for a program
  // still running when the watch ends, or a start failure text (then it has not run).
  void script(std::string program, Expected<std::optional<int>, std::string> outcome);
  // Every start, detached or watched, in order.
  std::vector<Launch> launches() const;
  std::vector<std::filesystem::path> opened() const;
  // The next calls fail with this text until cleared with nullopt.
  void fail_with(std::optional<std::string> error);

 private:
  mutable std::mutex mutex_;
  std::vector<Launch> launches_;
  std::vector<std::filesystem::path> opened_;
  std::optional<std::string> failure_;
  std::map<std::string, Expected<std::optional<int>, std::string>, std::less<>> outcomes_;
};

class SimDesktop {
 public:
  SimDesktop();
  Facilities facilities() const;

  SimEnvironment& environment() { return *environment_; }
  SimProcessInfo& process() { return *process_; }
  SimLauncher& launcher() { return *launcher_; }
  SimRegistry& registry() { return *registry_; }
  SimFileTrust& file_trust() { return *file_trust_; }

 private:
  std::shared_ptr<SimEnvironment> environment_;
  std::shared_ptr<SimProcessInfo> process_;
  std::shared_ptr<SimLauncher> launcher_;
  std::shared_ptr<SimRegistry> registry_;
  std::shared_ptr<SimFileTrust> file_trust_;
};

}  // namespace velloran::os::sim
