#include "os/sim/sim_process_runner.h"

namespace velloran::os::sim {

Expected<int, std::string> SimProcessRunner::run(const std::string& program, const std::vector<std::string>& args) {
  std::lock_guard lock(mutex_);
  auto it = results_.find(program);
  Expected<int, std::string> result = it == results_.end() ? Expected<int, std::string>(0) : it->second;
  // A program that cannot be started has not run.
  if (result) runs_.push_back({program, args});
  return result;
}

void SimProcessRunner::script(std::string program, Expected<int, std::string> result) {
  std::lock_guard lock(mutex_);
  results_.insert_or_assign(std::move(program), std::move(result));
}

std::vector<Launch> SimProcessRunner::runs() const {
  std::lock_guard lock(mutex_);
  return runs_;
}

}  // namespace velloran::os::sim
