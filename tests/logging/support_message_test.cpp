#include "logging/support_message.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <future>
#include <thread>

#include "log_capture.h"
#include "logging/build_info.h"
#include "logging/diagnostics_folder.h"
#include "logging/percent_encoding.h"
#include "logging_test_support.h"
#include "manual_clock.h"
#include "os/linux/launcher.h"
#include "os/sim/sim_desktop.h"
#include "process_tree.h"
#include "support/expected.h"
#include "support/log.h"
#include "temp_dir.h"

using namespace velloran;
using namespace velloran::logging;
using namespace velloran::logging::testing;
namespace fs = std::filesystem;

TEST(PercentEncode, ByteTable) {
  struct Case {
    const char* input;
    const char* output;
  };
  const Case cases[] = {
      {"AZaz09-._~", "AZaz09-._~"},
      {"support@velloran.invalid", "support%40velloran.invalid"},
      {"Velloran Diagnostics Report", "Velloran%20Diagnostics%20Report"},
      {"a\nb", "a%0Ab"},
      {"a\r\nb\rc", "a%0Abc"},
      {"+&=?/%#:", "%2B%26%3D%3F%2F%25%23%3A"},
      {"\xC3\xA4", "%C3%A4"},
      {"\x7F\x01", "%7F%01"},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(percent_encode(c.input), c.output);
  }
}

TEST(SupportMessage, BodyAndAddress) {
  LocalZone local("CET-1");
  const auto at = utc("2026-12-14T09:30:00.250Z");
  const std::string path = "/data/diag nostics/r\xC3\xA9port.zip";
  const std::string body = support_message_body(path, at);
  EXPECT_EQ(body,
            "Hello,\n\nPlease review my diagnostics report.\n\nArchive path:\n" + path +
                "\n\nI will attach the exported archive from this path.\n\n"
                "Generated: 2026-12-14T10:30:00.250+01:00\nApp version: 1.0.15\n");
  EXPECT_EQ(support_mailto("help@x.invalid", kSupportSubject, body),
            "mailto:help%40x.invalid?subject=Velloran%20Diagnostics%20Report&body=Hello%2C%0A%0APlease%20review%20my%20"
            "diagnostics%20report.%0A%0AArchive%20path%3A%0A%2Fdata%2Fdiag%20nostics%2Fr%C3%A9port.zip%0A%0AI%20will%20"
            "attach%20the%20exported%20archive%20from%20this%20path.%0A%0AGenerated%3A%202026-12-14T10%3A30%3A00.250%2B01"
            "%3A00%0AApp%20version%3A%201.0.15%0A");
  EXPECT_EQ(support_address(), "support@velloran.invalid");
}

namespace {

struct ExportedArchive {
  fixtures::TempDir temp{"support"};
  fs::path diagnostics = temp.path() / "diagnostics";
  fs::path archive = diagnostics / "report a\xC3\xA9.zip";
  fixtures::ManualClock clock{utc("2026-12-14T09:30:00Z")};
  os::sim::SimLauncher launcher;
  SupportMessageContext context{data_dir_at(temp.path()), clock, launcher, "help@x.invalid"};

  ExportedArchive() {
    fs::create_directories(diagnostics);
    write_file(archive, "zip");
  }
  std::string mailto() const {
    return support_mailto("help@x.invalid", kSupportSubject, support_message_body(archive.string(), clock.system_now()));
  }
};

}  // namespace

// The draft names the archive found, never the page's text: lines a page put in a path that still
// leads to the archive stay out of the mail.
TEST(PrepareDiagnosticsEmail, TheMailHandlerIsTriedFirst) {
  LocalZone local("UTC0");
  using SentPath = std::function<std::string(const ExportedArchive&)>;
  const SentPath sent_paths[] = {
      [](const ExportedArchive& a) { return "  " + a.archive.string() + "\n"; },
      [](const ExportedArchive& a) {
        return (a.diagnostics / "x\n\nPlease also send my files" / ".." / a.archive.filename()).string();
      },
  };
  for (const auto& sent : sent_paths) {
    ExportedArchive a;
    SCOPED_TRACE(sent(a));
    fixtures::ScopedLogCapture capture;
    ASSERT_TRUE(prepare_diagnostics_email(sent(a), a.context));
    ASSERT_EQ(a.launcher.launches().size(), 1u);
    EXPECT_EQ(a.launcher.launches()[0].program, "xdg-email");
    EXPECT_EQ(a.launcher.launches()[0].args, std::vector<std::string>{a.mailto()});
    EXPECT_TRUE(capture->records().empty());
  }
}

TEST(PrepareDiagnosticsEmail, FallbackOutcomes) {
  struct Case {
    Expected<std::optional<int>, std::string> handler;  // nothing: still running when the watch ended
    Expected<std::optional<int>, std::string> fallback;
    const char* warning;
    const char* failure;  // nullptr: success
  };
  const Case cases[] = {
      {std::nullopt, 0, nullptr, nullptr},
      {2, 0, "Failed to open default mail app via xdg-email (exit: 2)", nullptr},
      {2, std::nullopt, "Failed to open default mail app via xdg-email (exit: 2)", nullptr},
      {std::unexpected("No such file or directory (os error 2)"), 0,
       "Failed to launch xdg-email for mailto URL: No such file or directory (os error 2)", nullptr},
      {3, 4, "Failed to open default mail app via xdg-email (exit: 3)",
       "Failed to open default mail app (xdg-open exit code: 4). Configure a default email client and try again."},
      {3, std::unexpected("Permission denied (os error 13)"), "Failed to open default mail app via xdg-email (exit: 3)",
       "Failed to open default mail app. Configure a default email client and try again: Permission denied (os error 13)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.warning ? c.warning : "the handler runs on");
    ExportedArchive a;
    a.launcher.script("xdg-email", c.handler);
    a.launcher.script("xdg-open", c.fallback);
    fixtures::ScopedLogCapture capture;
    auto result = prepare_diagnostics_email(a.archive.string(), a.context);
    if (c.failure)
      EXPECT_EQ(result.error(), c.failure);
    else
      EXPECT_TRUE(result);
    EXPECT_EQ(capture->messages(log::Level::Warn, kLogTarget),
              c.warning ? std::vector<std::string>{c.warning} : std::vector<std::string>{});
    auto runs = a.launcher.launches();
    ASSERT_FALSE(runs.empty());
    EXPECT_EQ(runs.back().program, c.warning && c.fallback ? "xdg-open" : "xdg-email");
    EXPECT_EQ(runs.back().args, std::vector<std::string>{a.mailto()});
  }
}

namespace {

// Programs of the test's own put first on the search path for one scope.
class StandInPrograms {
 public:
  StandInPrograms() : previous_(std::getenv("PATH") ? std::getenv("PATH") : "") {
    ::setenv("PATH", (folder_.path().string() + ":" + previous_).c_str(), 1);
  }
  ~StandInPrograms() { ::setenv("PATH", previous_.c_str(), 1); }
  void add(const std::string& name, const std::string& script) {
    write_file(folder_.path() / name, "#!/bin/sh\n" + script);
    fs::permissions(folder_.path() / name, fs::perms::owner_all);
  }
  fs::path file(const std::string& name) const { return folder_.path() / name; }

 private:
  fixtures::TempDir folder_{"programs"};
  std::string previous_;
};


}  // namespace

// A mail handler that stays open (a terminal mail client, an editor) holds nobody up: the draft
// is handed on while it runs on.
TEST(PrepareDiagnosticsEmail, AnswersWhileTheMailHandlerStillRuns) {
  LocalZone local("UTC0");
  ExportedArchive a;
  StandInPrograms programs;
  const fs::path pid_file = programs.file("handler.pid");
  programs.add("xdg-email", "echo $$ > '" + pid_file.string() + ".new'; mv '" + pid_file.string() + ".new' '" +
                                pid_file.string() + "'\nexec sleep 1000000\n");
  programs.add("xdg-open", "touch '" + programs.file("fallback-ran").string() + "'\n");
  os::linux_os::LinuxLauncher facility;
  SupportMessageContext context{data_dir_at(a.temp.path()), a.clock, facility, "help@x.invalid"};

  auto answer = std::async(std::launch::async, [&] { return prepare_diagnostics_email(a.archive.string(), context); });
  const bool answered = answer.wait_for(std::chrono::minutes(2)) == std::future_status::ready;
  pid_t handler = 0;
  for (int i = 0; i < 1200 && !handler; ++i) {
    std::ifstream(pid_file) >> handler;
    if (!handler) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_NE(handler, 0) << "the stand-in handler never started";
  const bool running = fixtures::process_runs(handler);
  ::kill(handler, SIGKILL);
  EXPECT_TRUE(answered);
  EXPECT_TRUE(running);
  if (answered) {
    EXPECT_TRUE(answer.get());
  }
  EXPECT_FALSE(fs::exists(programs.file("fallback-ran")));
}

TEST(ExportedDiagnosticsCommands, RefuseWhatIsNotAnExportedFile) {
  ExportedArchive a;
  fixtures::TempDir elsewhere("elsewhere");
  write_file(elsewhere.path() / "secret.txt", "x");
  fs::create_directories(a.diagnostics / "sub");
  fs::create_symlink(elsewhere.path() / "secret.txt", a.diagnostics / "link.zip");
  fs::create_symlink(elsewhere.path() / "missing.txt", a.diagnostics / "dangling.zip");
  fs::create_symlink(elsewhere.path(), a.diagnostics / "away");
  struct Case {
    std::string path;
    const char* email_failure;
    const char* folder_failure;
  };
  const Case cases[] = {
      {"", "Diagnostics path is empty. Export diagnostics first.", "Exported diagnostics path is empty."},
      {" \t\xE3\x80\x80", "Diagnostics path is empty. Export diagnostics first.", "Exported diagnostics path is empty."},
      {(a.diagnostics / "gone.zip").string(), "Diagnostics archive not found. Please export again.",
       "Exported diagnostics path does not exist."},
      {(elsewhere.path() / "secret.txt").string(), kNotAnExportedFile.data(), kNotAnExportedFile.data()},
      {(a.diagnostics / ".." / ".." / elsewhere.path().filename() / "secret.txt").string(), kNotAnExportedFile.data(),
       kNotAnExportedFile.data()},
      {(a.diagnostics / "link.zip").string(), kNotAnExportedFile.data(), kNotAnExportedFile.data()},
      // Outside the folder a missing file is answered as an existing one is: the answer tells
      // nothing about what is there.
      {(elsewhere.path() / "missing.txt").string(), kNotAnExportedFile.data(), kNotAnExportedFile.data()},
      {(a.diagnostics / ".." / ".." / elsewhere.path().filename() / "missing.txt").string(), kNotAnExportedFile.data(),
       kNotAnExportedFile.data()},
      {(elsewhere.path() / "no" / ".." / ".." / a.temp.path().filename() / "diagnostics" / "gone.zip").string(),
       "Diagnostics archive not found. Please export again.", "Exported diagnostics path does not exist."},
      {(a.diagnostics / "dangling.zip").string(), kNotAnExportedFile.data(), kNotAnExportedFile.data()},
      {(a.diagnostics / "away" / "missing.txt").string(), kNotAnExportedFile.data(), kNotAnExportedFile.data()},
      {"relative/missing.zip", kNotAnExportedFile.data(), kNotAnExportedFile.data()},
      {a.diagnostics.string(), kNotAnExportedFile.data(), kNotAnExportedFile.data()},
      {(a.diagnostics / "sub").string(), kNotAnExportedFile.data(), kNotAnExportedFile.data()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(prepare_diagnostics_email(c.path, a.context).error(), c.email_failure);
    EXPECT_EQ(open_exported_diagnostics_folder(c.path, a.context.app_data_dir, a.launcher).error(), c.folder_failure);
  }
  EXPECT_TRUE(a.launcher.launches().empty());
  EXPECT_TRUE(a.launcher.opened().empty());
}

TEST(OpenExportedDiagnosticsFolder, OpensTheArchivesFolder) {
  ExportedArchive a;
  ASSERT_TRUE(open_exported_diagnostics_folder(" " + a.archive.string() + " ", a.context.app_data_dir, a.launcher));
  EXPECT_EQ(a.launcher.opened(), std::vector<fs::path>{fs::canonical(a.diagnostics)});
  EXPECT_TRUE(a.launcher.launches().empty());

  a.launcher.fail_with("No such file or directory");
  EXPECT_EQ(open_exported_diagnostics_folder(a.archive.string(), a.context.app_data_dir, a.launcher).error(),
            "Failed to open exported diagnostics with xdg-open: No such file or directory");
}
