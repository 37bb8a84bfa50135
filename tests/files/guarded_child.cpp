#include "guarded_child.h"

#include <fmt/format.h>
#include <grp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <utility>

namespace velloran::tests {

namespace {
// Only a case that hangs meets it: a body that passes ends in well under a second, but on a
// busy two-core machine under the sanitizers a child can wait that long for a processor.
constexpr unsigned kWatchdogSeconds = 30;
constexpr uid_t kNobody = 65534;

std::string run_in_child(const std::optional<std::pair<uid_t, gid_t>>& as, const std::function<std::string()>& body) {
  int channel[2];
  if (::pipe(channel) != 0) return "pipe failed";
  const pid_t child = ::fork();
  if (child < 0) return "fork failed";
  if (child == 0) {
    ::close(channel[0]);
    ::alarm(kWatchdogSeconds);
    std::string failure;
    if (as && (::setgroups(0, nullptr) != 0 || ::setgid(as->second) != 0 || ::setuid(as->first) != 0))
      failure = "could not drop to an unprivileged user";
    else
      failure = body();
    for (std::size_t sent = 0; sent < failure.size();) {
      ssize_t n = ::write(channel[1], failure.data() + sent, failure.size() - sent);
      if (n <= 0) break;
      sent += static_cast<std::size_t>(n);
    }
    ::_exit(0);
  }
  ::close(channel[1]);
  std::string report;
  char chunk[512];
  for (ssize_t n; (n = ::read(channel[0], chunk, sizeof chunk)) > 0;) report.append(chunk, static_cast<std::size_t>(n));
  ::close(channel[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (WIFSIGNALED(status))
    return WTERMSIG(status) == SIGALRM ? fmt::format("did not end within {} s", kWatchdogSeconds)
                                       : fmt::format("died of signal {}", WTERMSIG(status));
  return report;
}

}  // namespace

std::string run_in_child(User user, const std::function<std::string()>& body) {
  if (user == User::Unprivileged) return run_in_child(std::pair<uid_t, gid_t>{kNobody, kNobody}, body);
  return run_in_child(std::nullopt, body);
}

std::string run_in_child_as(uid_t uid, gid_t gid, const std::function<std::string()>& body) {
  return run_in_child(std::pair{uid, gid}, body);
}

}  // namespace velloran::tests
