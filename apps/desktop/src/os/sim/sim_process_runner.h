#pragma once

#include <map>
#include <mutex>

#include "os/process_runner.h"
#include "os/sim/sim_desktop.h"
#include "support/expected.h"

namespace velloran::os::sim {

// Records every run; a program ends with exit code 0 unless a result is scripted for it.
class SimProcessRunner final : public ProcessRunner {
 public:
  Expected<int, std::string> run(const std::string& program, const std::vector<std::string>& args) override;

  // Every later run of the program gives this: an exit code, or a start failure text.
  void script(std::string program, Expected<int, std::string> result);
  std::vector<Launch> runs() const;

 private:
  mutable std::mutex mutex_;
  std::vector<Launch> runs_;
  std::map<std::string, Expected<int, std::string>, std::less<>> results_;
};

}  // namespace velloran::os::sim
