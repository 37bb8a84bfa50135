#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "manual_clock.h"
#include "os/linux/x11/x11_injection_ledger.h"

namespace velloran::os::linux_os {
namespace {

using namespace std::chrono_literals;

struct Step {
  enum { Record, Claim, Advance } kind;
  unsigned keycode = 0;
  bool down = false;
  bool expected = false;
  std::chrono::milliseconds by{0};
};

struct LedgerCase {
  const char* name;
  std::vector<Step> steps;
};

class InjectionLedgerTest : public ::testing::TestWithParam<LedgerCase> {};

TEST_P(InjectionLedgerTest, ClaimsOnlyTheOldestFreshEntry) {
  fixtures::ManualClock clock;
  InjectionLedger ledger(clock, 1000ms);
  for (std::size_t i = 0; i < GetParam().steps.size(); ++i) {
    const Step& step = GetParam().steps[i];
    if (step.kind == Step::Record) ledger.record(step.keycode, step.down);
    if (step.kind == Step::Advance) clock.advance(step.by);
    if (step.kind == Step::Claim) {
      EXPECT_EQ(ledger.claim(step.keycode, step.down), step.expected) << "step " << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, InjectionLedgerTest,
    ::testing::Values(
        LedgerCase{"in_order",
                   {{Step::Record, 37, true}, {Step::Record, 55, true},
                    {Step::Claim, 37, true, true}, {Step::Claim, 55, true, true}, {Step::Claim, 55, true, false}}},
        // Another program's key between ours is not ours, and leaves ours waiting.
        LedgerCase{"foreign_event_in_between",
                   {{Step::Record, 37, true}, {Step::Claim, 9, true, false}, {Step::Claim, 37, true, true}}},
        LedgerCase{"direction_matters",
                   {{Step::Record, 37, true}, {Step::Claim, 37, false, false}, {Step::Claim, 37, true, true}}},
        // An entry whose event never came must not tag a later one.
        LedgerCase{"expired_entry_dropped",
                   {{Step::Record, 37, true}, {Step::Advance, 0, false, false, 1000ms},
                    {Step::Record, 55, true}, {Step::Claim, 37, true, false}, {Step::Claim, 55, true, true}}},
        LedgerCase{"fresh_just_below_expiry",
                   {{Step::Record, 37, true}, {Step::Advance, 0, false, false, 999ms}, {Step::Claim, 37, true, true}}}),
    [](const auto& info) { return info.param.name; });

TEST(InjectionLedger, WithdrawTakesBackTheNewest) {
  fixtures::ManualClock clock;
  InjectionLedger ledger(clock);
  ledger.record(37, true);
  ledger.record(55, true);
  ledger.withdraw_newest();
  EXPECT_TRUE(ledger.claim(37, true));
  EXPECT_FALSE(ledger.claim(55, true));
}

}  // namespace
}  // namespace velloran::os::linux_os
