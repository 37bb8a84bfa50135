#include "os/sim/sim_ui_automation.h"

#include <algorithm>

namespace velloran::os::sim {

namespace {

class SimSession final : public AutomationSession {
 public:
  explicit SimSession(SimUiAutomation& automation) : automation_(automation), tree_(automation.flattened()) {}

  Expected<AutomationElement, std::string> root() override {
    if (auto entered = automation_.enter(SimUiAutomation::Step::Root); !entered) return forward_error(entered);
    return 0;
  }

  Expected<std::optional<AutomationElement>, std::string> process_window(AutomationElement root,
                                                                              std::uint32_t process_id) override {
    if (auto entered = automation_.enter(SimUiAutomation::Step::ProcessWindow); !entered)
      return forward_error(entered);
    std::optional<AutomationElement> first;
    for (std::size_t i = root + 1; i < end_of(root); ++i) {
      const SimElement& element = *tree_[i].element;
      if (element.kind != SimElement::Kind::Window || element.process_id != process_id) continue;
      if (element.active) return i;
      if (!first) first = i;
    }
    return first;
  }

  Expected<std::optional<AutomationElement>, std::string> first_edit(AutomationElement within) override {
    if (auto entered = automation_.enter(SimUiAutomation::Step::FirstEdit); !entered)
      return forward_error(entered);
    for (std::size_t i = within + 1; i < end_of(within); ++i)
      if (tree_[i].element->kind == SimElement::Kind::Edit) return i;
    return std::nullopt;
  }

  Expected<AutomationValue, std::string> value(AutomationElement element) override {
    if (auto entered = automation_.enter(SimUiAutomation::Step::Value); !entered)
      return forward_error(entered);
    if (element >= tree_.size()) return std::unexpected(std::string("element not available"));
    return tree_[element].element->value;
  }

 private:
  std::size_t end_of(AutomationElement element) const { return element < tree_.size() ? tree_[element].end : 0; }

  SimUiAutomation& automation_;
  std::vector<SimUiAutomation::Flat> tree_;
};

}  // namespace

SimUiAutomation::~SimUiAutomation() { release_hangs(); }

void SimUiAutomation::set_tree(std::vector<SimElement> top_levels) {
  std::lock_guard lock(mutex_);
  desktop_ = SimElement{};
  desktop_.children = std::move(top_levels);
}

void SimUiAutomation::fail(Step step, std::optional<std::string> text) {
  std::lock_guard lock(mutex_);
  if (text)
    failures_[step] = std::move(*text);
  else
    failures_.erase(step);
}

void SimUiAutomation::hang(Step step) {
  std::lock_guard lock(mutex_);
  hangs_.push_back(step);
}

void SimUiAutomation::release_hangs() {
  {
    std::lock_guard lock(mutex_);
    hangs_.clear();
  }
  released_.notify_all();
}

Expected<void, std::string> SimUiAutomation::enter(Step step) {
  std::unique_lock lock(mutex_);
  released_.wait(lock, [&] { return std::ranges::find(hangs_, step) == hangs_.end(); });
  if (auto it = failures_.find(step); it != failures_.end()) return std::unexpected(it->second);
  return {};
}

Expected<void, std::string> SimUiAutomation::initialize_thread() { return enter(Step::InitializeThread); }

Expected<std::unique_ptr<AutomationSession>, std::string> SimUiAutomation::connect(
    std::chrono::steady_clock::time_point) {
  if (auto entered = enter(Step::Connect); !entered) return forward_error(entered);
  return std::make_unique<SimSession>(*this);
}

std::vector<SimUiAutomation::Flat> SimUiAutomation::flattened() const {
  std::lock_guard lock(mutex_);
  std::vector<Flat> out;
  flatten(desktop_, out);
  return out;
}

void SimUiAutomation::flatten(const SimElement& element, std::vector<Flat>& out) const {
  std::size_t at = out.size();
  out.push_back({&element, 0});
  for (const SimElement& child : element.children) flatten(child, out);
  out[at].end = out.size();
}

}  // namespace velloran::os::sim
