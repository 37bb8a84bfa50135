#pragma once
// Runs a test case in a child process: a case that hangs is ended by an alarm instead of holding
// up the whole run, and a case can drop to an unprivileged user without affecting the others.

#include <sys/types.h>

#include <functional>
#include <string>

namespace velloran::tests {

enum class User { Current, Unprivileged };

// The body returns what went wrong, empty when nothing did. The result is that text, or why the
// child did not finish.
std::string run_in_child(User user, const std::function<std::string()>& body);

// The same as this user and group, without supplementary groups (the test runs as root).
std::string run_in_child_as(uid_t uid, gid_t gid, const std::function<std::string()>& body);

}  // namespace velloran::tests
