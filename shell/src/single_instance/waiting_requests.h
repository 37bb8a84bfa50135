#pragma once
// Second-start requests taken before there is anyone to hand them to: kept in order until a
// receiver is set, then passed on as they come. Any thread.

#include <functional>
#include <mutex>
#include <vector>

#include "single_instance/single_instance.h"

namespace velloran::shell::single_instance {

class WaitingRequests {
 public:
  using Receiver = std::function<void(SecondInstanceRequest)>;

  void take(SecondInstanceRequest request);
  // Passes on what waited, then every later request.
  void deliver_to(Receiver receiver);

 private:
  std::mutex mutex_;
  Receiver receiver_;
  std::vector<SecondInstanceRequest> waiting_;
};

}  // namespace velloran::shell::single_instance
