#include "single_instance/start_claim.h"


namespace velloran::shell::single_instance {
namespace {

EndStart cannot_check(const std::string& why) {
  return {1, "Velloran does not start: it cannot make sure that no other copy of it runs (" + why + ")"};
}

std::string left_out_note(const SecondInstanceRequest& request, const SingleInstance::HandedOver& handed) {
  std::string note;
  if (handed.args_left_out > 0) {
    note = std::to_string(handed.args_left_out) + " of " + std::to_string(request.args.size()) + " arguments";
  }
  if (handed.cwd_left_out) note += note.empty() ? "the working folder" : " and the working folder";
  if (note.empty()) return note;
  return "Velloran is already running; this start's request did not fit in one message and went without " + note;
}

}  // namespace

StartClaim claim_start(const Expected<std::filesystem::path, std::string>& folder,
                       const SecondInstanceRequest& request, const QuitWait& wait) {
  if (!folder) return cannot_check(folder.error());
  auto claimed = SingleInstance::acquire(*folder, request, wait);
  if (!claimed) return cannot_check(claimed.error());
  if (auto* handed = std::get_if<SingleInstance::HandedOver>(&*claimed)) return EndStart{0, left_out_note(request, *handed)};
  if (auto* running = std::get_if<SingleInstance::Running>(&*claimed)) {
    return EndStart{1, "Velloran is already running and did not take this start's request: " + running->reason};
  }
  if (auto* quitting = std::get_if<SingleInstance::StillQuitting>(&*claimed)) {
    return EndStart{1, "Velloran does not start: the copy that is quitting still runs after " +
                           std::to_string(quitting->waited.count()) + " s; start it again once that copy has ended"};
  }
  return std::move(std::get<std::unique_ptr<SingleInstance>>(*claimed));
}

}  // namespace velloran::shell::single_instance
