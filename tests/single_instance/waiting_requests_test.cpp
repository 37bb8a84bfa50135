#include "single_instance/waiting_requests.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velloran::shell::single_instance {
namespace {

SecondInstanceRequest request_from(std::string cwd) { return {{"velloran"}, std::move(cwd)}; }

TEST(WaitingRequests, WhatCameBeforeTheReceiverReachesItInOrderThenTheRestAsItComes) {
  WaitingRequests requests;
  requests.take(request_from("/first"));
  requests.take(request_from("/second"));
  std::vector<std::string> received;
  requests.deliver_to([&](SecondInstanceRequest request) { received.push_back(request.cwd); });
  EXPECT_EQ(received, (std::vector<std::string>{"/first", "/second"}));
  requests.take(request_from("/third"));
  EXPECT_EQ(received, (std::vector<std::string>{"/first", "/second", "/third"}));
}

}  // namespace
}  // namespace velloran::shell::single_instance
