#pragma once
// What a start of the program does about another copy of it: go on as the one copy, or end,
// with a status and a line for the standard error output. Once another copy is known to run, a
// start never goes on beside it; nor does one that cannot find out. One that finds the copy quitting
// waits for it to end, and ends itself when it does not.

#include <filesystem>
#include <memory>
#include <string>
#include <variant>

#include "single_instance/single_instance.h"
#include "support/expected.h"

namespace velloran::shell::single_instance {

struct EndStart {
  int status = 0;
  std::string message;  // empty when there is nothing to say
};

using StartClaim = std::variant<std::unique_ptr<SingleInstance>, EndStart>;

StartClaim claim_start(const Expected<std::filesystem::path, std::string>& folder,
                       const SecondInstanceRequest& request, const QuitWait& wait = {});

}  // namespace velloran::shell::single_instance
