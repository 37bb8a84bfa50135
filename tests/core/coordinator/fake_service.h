#pragma once
// A registered service that counts the settings it is given and can be told to refuse them.

#include <atomic>
#include <string>

#include "bus/service.h"

namespace velloran::testing {

template <int Tag>
class FakeService final : public bus::Service {
 public:
  explicit FakeService(bool fail_updates = false) : fail_updates_(fail_updates) {}
  std::string_view name() const override { return names[Tag]; }
  AppResult<void> initialize(const settings::AppSettings&) override { return {}; }
  AppResult<void> start() override { return {}; }
  AppResult<void> stop() override { return {}; }
  AppResult<void> update_config(const settings::AppSettings& settings) override {
    ++updates;
    last_language = settings.selected_language;
    if (fail_updates_) return std::unexpected(AppError::make(AppError::Kind::Config, "refused"));
    return {};
  }
  bool is_running() const override { return false; }

  std::atomic<int> updates{0};
  std::string last_language;

 private:
  static constexpr std::string_view names[] = {"FakeA", "FakeB", "FakeC"};
  bool fail_updates_;
};

}  // namespace velloran::testing
