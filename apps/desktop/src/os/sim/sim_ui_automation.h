#pragma once
// A scripted accessibility tree for tests: windows of processes with their controls, a
// failure or a hang at any step.

#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "os/ui_automation.h"
#include "support/expected.h"

namespace velloran::os::sim {

struct SimElement {
  enum class Kind { Window, Edit, Other };
  Kind kind = Kind::Other;
  std::uint32_t process_id = 0;
  // For windows: the one the user is in.
  bool active = false;
  AutomationValue value = NotText{"no value"};
  std::vector<SimElement> children{};
};

class SimUiAutomation final : public UiAutomation {
 public:
  enum class Step { InitializeThread, Connect, Root, ProcessWindow, FirstEdit, Value };

  ~SimUiAutomation() override;

  // The children of the desktop.
  void set_tree(std::vector<SimElement> top_levels);
  // The step fails with this text until cleared with nullopt.
  void fail(Step step, std::optional<std::string> text);
  // The step blocks until release_hangs (or destruction).
  void hang(Step step);
  void release_hangs();

  Expected<void, std::string> initialize_thread() override;
  Expected<std::unique_ptr<AutomationSession>, std::string> connect(
      std::chrono::steady_clock::time_point deadline) override;

  // Used by the sessions.
  Expected<void, std::string> enter(Step step);
  struct Flat {
    const SimElement* element;
    std::size_t end;  // one past the last descendant, in pre-order
  };
  std::vector<Flat> flattened() const;

 private:
  void flatten(const SimElement& element, std::vector<Flat>& out) const;

  mutable std::mutex mutex_;
  std::condition_variable released_;
  SimElement desktop_;
  std::map<Step, std::string> failures_;
  std::vector<Step> hangs_;
};

}  // namespace velloran::os::sim
