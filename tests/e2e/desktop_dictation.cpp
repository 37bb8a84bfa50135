#include "desktop_dictation.h"

#include <sqlite3.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <numbers>

#include "managers/history/history_manager.h"
#include "support/clock.h"
// Xlib's macros last: they clash with names in the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace velloran::e2e {

namespace fs = std::filesystem;

namespace {

std::vector<float> one_second_tone() {
  const auto rate = fixtures::PulseDaemon::kMicrophoneRate;
  std::vector<float> samples(rate);
  for (std::size_t i = 0; i < samples.size(); ++i)
    samples[i] = 0.5f * float(std::sin(2 * std::numbers::pi * 440.0 * double(i) / rate));
  return samples;
}

void press_right_ctrl(Display* display, bool down) {
  XTestFakeKeyEvent(display, XKeysymToKeycode(display, XK_Control_R), down ? True : False, CurrentTime);
  XFlush(display);
}

}  // namespace

Expected<void, std::string> dictate(const fixtures::DesktopSession& desktop) {
  Display* keys = XOpenDisplay(desktop.display_name().c_str());
  if (!keys) return std::unexpected("cannot open the display " + desktop.display_name());
  press_right_ctrl(keys, true);
  auto fed = desktop.feed_microphone(one_second_tone());
  press_right_ctrl(keys, false);
  // Closed at once: a test may take the server away afterwards.
  XCloseDisplay(keys);
  return fed;
}

std::vector<managers::history::TranscriptionRecord> history_rows(const fs::path& database) {
  auto history = managers::history::HistoryManager::create(database, support::SystemClock::instance());
  if (!history) return {};
  return history->get_recent(1000, 0).value_or(std::vector<managers::history::TranscriptionRecord>{});
}

std::string integrity_check(const fs::path& database) {
  sqlite3* db = nullptr;
  std::string answer;
  if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    answer = db ? sqlite3_errmsg(db) : "cannot open";
  } else {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &stmt, nullptr) != SQLITE_OK) {
      answer = sqlite3_errmsg(db);
    } else {
      int code;
      while ((code = sqlite3_step(stmt)) == SQLITE_ROW) {
        if (!answer.empty()) answer += "\n";
        answer += reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
      }
      if (code != SQLITE_DONE) answer += std::string(answer.empty() ? "" : "\n") + sqlite3_errmsg(db);
    }
    sqlite3_finalize(stmt);
  }
  sqlite3_close(db);
  return answer;
}

std::string lines_with(const fs::path& folder, const std::string& text) {
  std::string found;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    std::ifstream file(entry.path());
    for (std::string line; std::getline(file, line);)
      if (line.find(text) != std::string::npos) found += line + "\n";
  }
  return found;
}

std::vector<fs::path> files_under(const fs::path& folder) {
  std::vector<fs::path> found;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(folder, error); !error && it != fs::recursive_directory_iterator();
       it.increment(error))
    if (it->is_regular_file()) found.push_back(it->path());
  return found;
}

}  // namespace velloran::e2e
