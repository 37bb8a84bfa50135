#pragma once
// What became of starts that ran together, in words a test compares.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "single_instance/single_instance.h"

namespace velloran::shell::testing {

// "copy", "handed over", "error: ..." or "other".
inline std::string outcome_of(const Expected<single_instance::SingleInstance::Claim, std::string>& claim) {
  using single_instance::SingleInstance;
  if (!claim) return "error: " + claim.error();
  if (std::holds_alternative<std::unique_ptr<SingleInstance>>(*claim)) return "copy";
  return std::holds_alternative<SingleInstance::HandedOver>(*claim) ? "handed over" : "other";
}

// One start became the copy and each other one handed over to it.
inline void expect_one_copy(const std::vector<std::string>& outcomes) {
  std::vector<std::string> expected(outcomes.size(), "handed over");
  auto first_copy = std::find(outcomes.begin(), outcomes.end(), "copy");
  ASSERT_NE(first_copy, outcomes.end()) << ::testing::PrintToString(outcomes);
  expected[first_copy - outcomes.begin()] = "copy";
  EXPECT_EQ(outcomes, expected);
}

}  // namespace velloran::shell::testing
