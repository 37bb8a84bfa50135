// The executable: assembles the desktop application and hands the main thread to its loop.

#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "app_context/generate_context.h"
#include "commands/dispatch.h"
#include "core/whisper/fatal_signal_note.h"
#include "core/system_environment.h"
#include "framework/gtk/gtk_app.h"
#include "framework/plugins/process_plugin.h"
#include "framework/plugins/updater_plugin.h"
#include "framework/updater/page_commands.h"
#include "data_entries.h"
#include "lib.h"
#include "logging/log_files.h"
#include "logging/log_target.h"
#include "os/linux/process.h"
#include "root/root_log_target.h"
#include "os/facilities.h"
#include "settings/paths.h"
#include "setup/setup_hook.h"
#include "setup/system_setup.h"
#include "single_instance/icon_folder.h"
#include "single_instance/instance_folder.h"
#include "single_instance/single_instance.h"
#include "single_instance/start_claim.h"
#include "single_instance/waiting_requests.h"
#include "window_policy/window_policy.h"
#include "support/clock.h"
#include "support/log.h"
#include "support/private_files.h"
#include "support/utf8.h"

namespace velloran::shell::entry {

using single_instance::SecondInstanceRequest;
using single_instance::SingleInstance;

namespace {

using framework::AppContext;

void* build_context(void* out) {
  try {
    *static_cast<AppContext*>(out) = app_context::generate_context();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "the generated context panicked during its creation: %s\n", e.what());
    std::_Exit(101);
  }
  return nullptr;
}

// The context is built on a thread of its own with an 8 MiB stack.
AppContext generate_context_on_thread() {
  AppContext context;
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, 8388608);
  pthread_t thread;
  if (pthread_create(&thread, &attributes, build_context, &context) != 0) {
    std::fprintf(stderr, "unable to create thread with 8MiB stack\n");
    std::_Exit(101);
  }
  pthread_setname_np(thread, "gen-context");
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
  return context;
}

// The one copy's lock, or the end of this start: after a hand-over (status 0), beside a copy
// that did not take it, after waiting too long for one that quits, or where no one can tell
// whether another copy runs.
std::unique_ptr<SingleInstance> claim_single_instance(const std::vector<std::string>& args) {
  std::error_code error;
  std::string cwd = std::filesystem::current_path(error).string();
  single_instance::QuitWait wait;
  wait.on_wait = [](const std::string& waiting) { std::fprintf(stderr, "%s\n", waiting.c_str()); };
  auto claimed = single_instance::claim_start(single_instance::single_instance_folder(), {args, cwd}, wait);
  if (auto* end = std::get_if<single_instance::EndStart>(&claimed)) {
    if (!end->message.empty()) std::fprintf(stderr, "%s\n", end->message.c_str());
    log::flush();
    std::_Exit(end->status);
  }
  return std::move(std::get<std::unique_ptr<SingleInstance>>(claimed));
}

// A folder named by the override may be the user's home or a shared folder: it is the
// program's own only when this start makes it.
bool data_folder_is_own() {
  const char* named = std::getenv(settings::kAppDataDirVariable.data());
  if (!named || !*named) return true;
  std::error_code error;
  return !std::filesystem::exists(std::filesystem::symlink_status(named, error));
}

// Another user's data folder, or another user's entry in it, would take the user's dictations
// and settings: the start ends before anything is written there.
void refuse_other_users_data_folder() {
  auto folder = settings::app_data_dir();
  if (!folder) return;
  auto reason = other_users_data_entry(*folder, *os::system_facilities().file_trust);
  if (!reason) return;
  std::fprintf(stderr, "Velloran does not use the data folder %s, nothing was written there: %s\n",
               support::quoted_literal(folder->string()).c_str(), reason->c_str());
  std::_Exit(1);
}

// Files left by earlier versions, or made under a looser umask, lose their group and other access.
void tighten_data_folder(bool folder_is_own) {
  auto folder = settings::app_data_dir();
  if (!folder || *folder == ".") return;
  auto changed = support::tighten_own_entries(*folder, folder_is_own, own_data_entries());
  if (!changed) {
    log::warn(kRootLogTarget, "Could not restrict access to the data folder: {}", changed.error());
  } else if (*changed > 0) {
    log::info(kRootLogTarget, "Restricted access to {} entries of the data folder {}", *changed, folder->string());
  }
}

[[noreturn]] void run(int argc, char** argv) {
  support::restrict_new_files();
  auto bus = std::make_shared<bus::EventBus>(bus::new_event_channel());

  // A second start hands over and ends before it opens the log or changes any file: the log
  // file is opened (and rotated) by the running copy alone. Records made before go to the file
  // once it is open.
  auto early_records = std::make_shared<log::CaptureSink>();
  log::add_sink(early_records);
  log::set_max_level(log::Level::Trace);
  std::vector<std::string> args(argv, argv + argc);
  // Before the claim, which makes a named data folder for the lock in it.
  const bool own_data_folder = data_folder_is_own();
  refuse_other_users_data_folder();
  std::unique_ptr<SingleInstance> single_instance;
  auto requests = std::make_shared<single_instance::WaitingRequests>();
  if (settings::is_portable_mode()) {
    log::info(kRootLogTarget, "Skipping single-instance enforcement in portable mode");
  } else {
    single_instance = claim_single_instance(args);
    // Later starts are answered from now on, while this copy is still being built: one that got
    // no answer in time would end, telling the user that this copy did not answer.
    single_instance->listen([requests](SecondInstanceRequest request) { requests->take(std::move(request)); });
  }

  logging::LogFiles files([] { return settings::app_data_dir(); }, support::SystemClock::instance());
  auto log_target = logging::choose_log_target(files, std::cerr);
  logging::install_log_target(log_target);
  for (const auto& record : early_records->records()) log_target->write(record);
  early_records.reset();
  tighten_data_folder(own_data_folder);

  const core::SystemEnvironment system = core::system_environment();
  setup::install_system_desktop_services(system);

  auto updater = std::make_shared<framework::UpdaterPlugin>();
  framework::gtk::GtkApp::Builder builder;
  builder.plugin(updater)
      // One launcher, and so one reaper of the programs started, for the pages' links and commands.
      .launcher(system.facilities.launcher)
      .arguments(args)
      // The icon files go where only this user can write.
      .tray_icon_folder(shell::single_instance::icon_folder)
      .setup([bus, environment = setup::system_setup_environment(system)](const framework::AppHandle& app) mutable {
        return setup::setup_hook(app, std::move(bus), std::move(environment));
      });
  if (single_instance) builder.second_instance(window_policy::handle_second_instance);

  auto built = builder.build(generate_context_on_thread());
  if (!built) {
    const std::string message = "Building the application failed: " + built.error();
    std::fprintf(stderr, "%s\n", message.c_str());
    log::error(kRootLogTarget, "{}", message);
    log::flush();
    std::_Exit(101);
  }
  auto app = *built;
  app->add_plugin(std::make_shared<framework::ProcessPlugin>(*app));
  app->set_invoke_handler(commands::make_invoke_handler(
      app, setup::system_command_services(system, log_target ? log_target->path() : std::nullopt)));
  auto process = std::make_shared<os::linux_os::LinuxProcessInfo>();
  // A package downloaded and never installed is left when the process ends.
  if (auto exe = process->current_exe()) framework::updater::PackageFile::remove_leftovers_beside(*exe);
  updater->set_backend(std::make_shared<framework::updater::UpdaterPageCommands>(
      *app, framework::updater::Updater::create(app->context().config.updater,
                                                {process, settings::is_portable_mode(), std::nullopt})));
  if (single_instance) {
    requests->deliver_to([app](SecondInstanceRequest request) {
      app->deliver_second_instance(std::move(request.args), std::move(request.cwd));
    });
    SingleInstance* instance = single_instance.get();
    app->on_before_restart([instance] { instance->release(); });
  }
  // Kept for the life of the process; run() never returns.
  static std::unique_ptr<SingleInstance> held = std::move(single_instance);
  // The lock itself goes with the process, after the shutdown's last write.
  app->run(run_event_handler([] {
    if (held) held->refuse_starts_while_quitting();
  }));
}

}  // namespace
}  // namespace velloran::shell::entry

int main(int argc, char** argv) {
  // On a failed assertion ggml would fork a debugger that outlives the abort and keeps our
  // descriptors (the single-instance lock among them); set while the process is still one thread.
  setenv("GGML_NO_BACKTRACE", "1", 1);
  velloran::core::whisper::install_fatal_signal_note();
  velloran::shell::entry::run(argc, argv);
}
