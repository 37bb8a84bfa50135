#include "support/expected.h"

#include <gtest/gtest.h>

#include <expected>
#include <string>
#include <utility>

namespace velloran {
namespace {

using Number = Expected<int, std::string>;
using Done = Expected<void, std::string>;

Number number(bool ok) {
  if (!ok) return std::unexpected(std::string("no number"));
  return 7;
}

// Each comparison goes through the class's own operators; through the base alone some of them
// would take one side as a plain value and read the value of a failed result.
TEST(ExpectedTest, ComparesValuesAndErrorsOnEitherSide) {
  const Number seven = 7;
  const Number other = 8;
  const Number failed = std::unexpected(std::string("no number"));
  const Number failed_otherwise = std::unexpected(std::string("elsewhere"));
  const std::expected<int, std::string> plain_seven = 7;
  const std::expected<int, std::string> plain_failed = std::unexpected(std::string("no number"));

  struct Case {
    const char* what;
    bool result;
    bool expected;
  };
  const Case cases[] = {
      {"value == same value", seven == Number(7), true},
      {"value == other value", seven == other, false},
      {"value == failure", seven == failed, false},
      {"failure == value", failed == seven, false},
      {"failure == same failure", failed == Number(std::unexpected(std::string("no number"))), true},
      {"failure == other failure", failed == failed_otherwise, false},
      {"value == std value", seven == plain_seven, true},
      {"std value == value", plain_seven == seven, true},
      {"failure == std value", failed == plain_seven, false},
      {"std value == failure", plain_seven == failed, false},
      {"std failure == failure", plain_failed == failed, true},
      {"value == plain", seven == 7, true},
      {"plain == value", 7 == seven, true},
      {"failure == plain", failed == 7, false},
      {"plain == failure", 7 == failed, false},
      {"failure == unexpected", failed == std::unexpected(std::string("no number")), true},
      {"value == unexpected", seven == std::unexpected(std::string("no number")), false},
      {"unexpected == failure", std::unexpected(std::string("no number")) == failed, true},
      {"value != failure", seven != failed, true},
      {"done == done", Done() == Done(), true},
      {"done == failed", Done() == Done(std::unexpected(std::string("x"))), false},
      {"failed == std failed", Done(std::unexpected(std::string("x"))) == std::expected<void, std::string>(std::unexpected(std::string("x"))), true},
  };
  for (const auto& c : cases) EXPECT_EQ(c.result, c.expected) << c.what;
}

TEST(ExpectedTest, ConvertsToAndFromStdExpected) {
  std::expected<int, std::string> plain = number(true);
  EXPECT_EQ(plain, 7);
  Number back = plain;
  EXPECT_EQ(back, 7);
  back = std::expected<int, std::string>(std::unexpected(std::string("gone")));
  EXPECT_EQ(back, std::unexpected(std::string("gone")));
}

Expected<long, std::string> widened(bool ok) {
  auto n = number(ok);
  if (!n) return forward_error(n);
  return *n;
}

Expected<std::string, std::string> moved_on(Expected<std::string, std::string> from) {
  if (!from) return forward_error(std::move(from));
  return *from + "!";
}

TEST(ExpectedTest, ForwardsTheFailureUnchanged) {
  EXPECT_EQ(widened(true), 7L);
  EXPECT_EQ(widened(false), std::unexpected(std::string("no number")));
  EXPECT_EQ(moved_on(std::string("hi")), std::string("hi!"));
  EXPECT_EQ(moved_on(std::unexpected(std::string("a failure long enough to be on the heap"))),
            std::unexpected(std::string("a failure long enough to be on the heap")));
}

}  // namespace
}  // namespace velloran
