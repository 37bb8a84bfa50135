#include "os/sim/sim_desktop.h"

namespace velloran::os::sim {

std::optional<std::string> SimEnvironment::get(std::string_view name) const {
  std::lock_guard lock(mutex_);
  auto it = vars_.find(name);
  if (it == vars_.end()) return std::nullopt;
  return it->second;
}

void SimEnvironment::set(std::string name, std::string value) {
  std::lock_guard lock(mutex_);
  vars_[std::move(name)] = std::move(value);
}

void SimEnvironment::unset(const std::string& name) {
  std::lock_guard lock(mutex_);
  vars_.erase(name);
}

Expected<std::filesystem::path, std::string> SimProcessInfo::current_exe() const {
  std::lock_guard lock(mutex_);
  return exe_;
}

Expected<std::filesystem::path, std::string> SimProcessInfo::current_dir() const {
  std::lock_guard lock(mutex_);
  return cwd_;
}

std::filesystem::path SimProcessInfo::temp_dir() const {
  std::lock_guard lock(mutex_);
  return temp_;
}

void SimProcessInfo::set_current_exe(Expected<std::filesystem::path, std::string> exe) {
  std::lock_guard lock(mutex_);
  exe_ = std::move(exe);
}

void SimProcessInfo::set_current_dir(Expected<std::filesystem::path, std::string> dir) {
  std::lock_guard lock(mutex_);
  cwd_ = std::move(dir);
}

void SimProcessInfo::set_temp_dir(std::filesystem::path dir) {
  std::lock_guard lock(mutex_);
  temp_ = std::move(dir);
}

Expected<void, std::string> SimLauncher::spawn_detached(const std::string& program,
                                                             const std::vector<std::string>& args) {
  std::lock_guard lock(mutex_);
  if (failure_) return std::unexpected(*failure_);
  launches_.push_back({program, args});
  return {};
}

Expected<std::optional<int>, std::string> SimLauncher::start_watched(const std::string& program,
                                                                     const std::vector<std::string>& args,
                                                                     std::chrono::milliseconds) {
  std::lock_guard lock(mutex_);
  if (failure_) return std::unexpected(*failure_);
  auto it = outcomes_.find(program);
  Expected<std::optional<int>, std::string> outcome =
      it == outcomes_.end() ? Expected<std::optional<int>, std::string>(0) : it->second;
  if (outcome) launches_.push_back({program, args});
  return outcome;
}

void SimLauncher::script(std::string program, Expected<std::optional<int>, std::string> outcome) {
  std::lock_guard lock(mutex_);
  outcomes_.insert_or_assign(std::move(program), std::move(outcome));
}

Expected<void, std::string> SimLauncher::open_path(const std::filesystem::path& path) {
  std::lock_guard lock(mutex_);
  if (failure_) return std::unexpected(*failure_);
  opened_.push_back(path);
  return {};
}

std::vector<Launch> SimLauncher::launches() const {
  std::lock_guard lock(mutex_);
  return launches_;
}

std::vector<std::filesystem::path> SimLauncher::opened() const {
  std::lock_guard lock(mutex_);
  return opened_;
}

void SimLauncher::fail_with(std::optional<std::string> error) {
  std::lock_guard lock(mutex_);
  failure_ = std::move(error);
}

SimDesktop::SimDesktop()
    : environment_(std::make_shared<SimEnvironment>()),
      process_(std::make_shared<SimProcessInfo>()),
      launcher_(std::make_shared<SimLauncher>()),
      registry_(std::make_shared<SimRegistry>()),
      file_trust_(std::make_shared<SimFileTrust>()) {}

Facilities SimDesktop::facilities() const { return {environment_, process_, launcher_, registry_, file_trust_}; }

}  // namespace velloran::os::sim
