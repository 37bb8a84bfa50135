// The settings window of the real program, driven as a user drives it: changes on its tabs
// reaching settings.json, a diagnostics archive exported from it, a dictation arriving in
// its History tab and cleared from there, what the engine draws of a drop-down's open list,
// the closed language list's arrow keys, and the History tab's notice of new entries.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "child_process.h"
#include "driven_program.h"
#include "eventually.h"
#include "machine_skip.h"
#include "managers/history/history_manager.h"
#include "support/clock.h"
#include "support/expected.h"
#include "temp_dir.h"
#include "typing_target.h"
// Xlib's macros last: they clash with names in the headers above.
#include "xclip.h"
#include <X11/Xlib.h>

namespace velloran::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using fixtures::eventually;
namespace slow = fixtures::slow;

constexpr std::string_view kSettingsTitle = "Velloran Settings";
// Control stays down to the end of one send_keys, so each chord is a call of its own.
constexpr std::string_view kSelectAll = "\uE009a";
constexpr std::string_view kPaste = "\uE009v";
constexpr std::string_view kEnter = "\uE007";

// settings.json as stored now; discarded while it cannot be read whole.
Json stored_settings(const fs::path& data_dir) {
  std::ifstream file(data_dir / "settings.json");
  return Json::parse(file, nullptr, false);
}

bool stores(const fs::path& data_dir, const Json& expected) {
  const Json stored = stored_settings(data_dir);
  if (!stored.is_object()) return false;
  for (const auto& [key, value] : expected.items())
    if (!stored.contains(key) || stored[key] != value) return false;
  return true;
}

::testing::AssertionResult done(const Expected<void, std::string>& result) {
  if (result) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << result.error();
}

// The mapped windows that no window manager places: the engine's own menus are such windows.
int shown_popups(Display* display) {
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return -1;
  int popups = 0;
  for (unsigned i = 0; i < count; ++i) {
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, children[i], &attributes) && attributes.override_redirect &&
        attributes.map_state == IsViewable)
      ++popups;
  }
  if (children) XFree(children);
  return popups;
}

std::vector<managers::history::TranscriptionRecord> history_rows(const fs::path& data_dir) {
  auto history = managers::history::HistoryManager::create(data_dir / "history.db", support::SystemClock::instance());
  if (!history) return {};
  auto recent = history->get_recent(100, 0);
  return recent ? *recent : std::vector<managers::history::TranscriptionRecord>{};
}

class SettingsPagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
#ifndef VELLORAN_AUTOMATION
    return fixtures::skip_on_this_machine("the program is built without VELLORAN_AUTOMATION");
#endif
  }

  // Starts the program and makes its settings window, open and loaded, the current one.
  void start(bool with_model) {
    auto started = DrivenProgram::start(fixtures::onboarded_session(false, with_model));
    ASSERT_TRUE(started) << started.error();
    program_ = std::move(*started);
    ASSERT_TRUE(eventually([&] { return program_->switch_to_page(std::string(kSettingsTitle)).has_value(); },
        slow::kWebEngine))
        << "no settings window";
    ASSERT_TRUE(eventually(
        [&] {
          return program_->xdotool({"search", "--onlyvisible", "--name", "^" + std::string(kSettingsTitle) + "$"})
              .has_value();
        },
        slow::kWebEngine))
        << "the settings window is not shown";
    auto waited = driver().set_implicit_wait(20s);
    ASSERT_TRUE(waited) << waited.error();
    // The frame draws its sidebar once the first load has ended.
    auto sidebar = driver().find_element(".fjordline-sidebar .nav-item");
    ASSERT_TRUE(sidebar) << sidebar.error();
    // The window then fades in: the driver takes the see-through elements for hidden ones, and a
    // click lands where an element is moving from.
    ASSERT_TRUE(eventually(
        [&] {
          return page("return document.querySelector('.window-stack').getAnimations()"
                      ".every((a) => a.playState === 'finished');") == true;
        },
        slow::kWebEngine))
        << "the settings window never finished fading in";
  }

  void TearDown() override {
    if (!program_) return;
    auto ended = program_->end_session();
    EXPECT_TRUE(ended) << ended.error();
  }

  WebDriverClient& driver() { return program_->driver(); }
  const fs::path& data_dir() { return program_->desktop().data_dir(); }

  // The first element of that selector whose rendered text is the text.
  Expected<std::string, std::string> element_with_text(const std::string& css, const std::string& text) {
    // Finding one first waits for the page to draw them.
    if (auto first = driver().find_element(css); !first) return first;
    auto elements = driver().find_elements(css);
    if (!elements) return forward_error(elements);
    for (const auto& element : *elements) {
      auto shown = driver().text(element);
      if (shown && *shown == text) return element;
    }
    return std::unexpected("no " + css + " reads \"" + text + "\"");
  }

  Expected<void, std::string> click(const std::string& css) {
    auto element = driver().find_element(css);
    if (!element) return forward_error(element);
    return driver().click(*element);
  }

  Expected<void, std::string> click_text(const std::string& css, const std::string& text) {
    auto element = element_with_text(css, text);
    if (!element) return forward_error(element);
    return driver().click(*element);
  }

  // A click of the real pointer (XTest) in the middle of the element.
  Expected<void, std::string> press(const std::string& css) {
    if (auto found = driver().find_element(css); !found) return forward_error(found);
    const Json at = page(
        "const box = document.querySelector(arguments[0]).getBoundingClientRect();"
        "return [Math.round(box.left + box.width / 2), Math.round(box.top + box.height / 2)];",
        Json{css});
    if (!at.is_array()) return std::unexpected("no place for " + css);
    return program_->xdotool({"search", "--onlyvisible", "--name", "^" + std::string(kSettingsTitle) + "$", "mousemove",
                              "--window", "%1", std::to_string(at[0].get<int>()), std::to_string(at[1].get<int>()),
                              "click", "1"});
  }

  Expected<void, std::string> open_tab(const std::string& label) { return click_text(".nav-item", label); }

  // What the script answers; null when it fails, so that it can be polled.
  Json page(std::string_view script, Json arguments = Json::array()) {
    auto answer = driver().execute_script(script, std::move(arguments));
    return answer ? *answer : Json();
  }

  Json field_value(const std::string& css) {
    return page("const field = document.querySelector(arguments[0]); return field ? field.value : null;", Json{css});
  }

  // One dictation into a text window of its own, not into the page; the history rows once
  // there are that many.
  std::vector<managers::history::TranscriptionRecord> dictate(std::size_t rows_after) {
    testing::TypingTarget target(program_->desktop().display_name(), "Gedit");
    std::vector<managers::history::TranscriptionRecord> rows;
    EXPECT_TRUE(done(program_->hotkey(true)));
    auto fed = program_->speak();
    EXPECT_TRUE(done(program_->hotkey(false)));
    EXPECT_TRUE(fed) << fed.error();
    EXPECT_TRUE(eventually(
        [&] {
          rows = history_rows(data_dir());
          return rows.size() >= rows_after;
        },
        slow::kRecognition))
        << "no new history row; the log ends:\n" << program_->log_tail();
    EXPECT_EQ(rows.size(), rows_after);
    return rows;
  }

  std::unique_ptr<DrivenProgram> program_;
};

TEST_F(SettingsPagesTest, ChangesOnTheTabsReachSettingsJsonAndAnExportedArchiveLandsInTheDiagnosticsFolder) {
  ASSERT_NO_FATAL_FAILURE(start(false));
  if (!program_) return;

  // General: "Start hidden" stores lite mode with it; the paste strategy stores its word.
  EXPECT_EQ(page("return document.querySelector('input[aria-label=\"Start hidden\"]').checked;"), false);
  ASSERT_TRUE(done(click("[data-setting=\"start_hidden\"] .slider")));
  EXPECT_TRUE(eventually([&] { return stores(data_dir(), {{"start_hidden", true}, {"lite_mode", true}}); },
      slow::kWebEngine))
      << stored_settings(data_dir()).dump();
  ASSERT_TRUE(done(click_text("select[aria-label=\"Paste Strategy\"] option", "Standard (Ctrl+V)")));
  EXPECT_TRUE(eventually([&] { return stores(data_dir(), {{"paste_method", "ctrl_v"}}); }, slow::kWebEngine))
      << stored_settings(data_dir()).dump();

  // Advanced: retention 7 is stored; 400 arrives in one change (pasted), is refused and leaves 7.
  ASSERT_TRUE(done(open_tab("Advanced")));
  const std::string retention = "input[aria-label=\"History Retention\"]";
  auto field = driver().find_element(retention);
  ASSERT_TRUE(field) << field.error();
  EXPECT_EQ(field_value(retention), Json("30"));
  ASSERT_TRUE(done(driver().send_keys(*field, kSelectAll)));
  ASSERT_TRUE(done(driver().send_keys(*field, "7")));
  ASSERT_TRUE(done(driver().send_keys(*field, kEnter)));
  EXPECT_TRUE(eventually([&] { return stores(data_dir(), {{"history_retention_days", 7}}); }, slow::kWebEngine))
      << stored_settings(data_dir()).dump();
  EXPECT_EQ(field_value(retention), Json("7"));

  fixtures::TempDir clip_dir("retention-clip");
  Display* observer = XOpenDisplay(program_->desktop().display_name().c_str());
  ASSERT_NE(observer, nullptr);
  auto holder = testing::xclip_copy(program_->desktop().display_name(), observer, clip_dir.path(), "400");
  XCloseDisplay(observer);
  ASSERT_TRUE(holder) << holder.error();
  ASSERT_TRUE(done(driver().send_keys(*field, kSelectAll)));
  ASSERT_TRUE(done(driver().send_keys(*field, kPaste)));
  EXPECT_EQ(field_value(retention), Json("400"));
  // Enter sends the number; the refused one stays in the field, marked as refused.
  ASSERT_TRUE(done(driver().send_keys(*field, kEnter)));
  EXPECT_TRUE(eventually(
      [&] { return page("return document.querySelector(arguments[0]).getAttribute('aria-invalid');", Json::array({retention})) == Json("true"); },
      slow::kWebEngine))
      << "the refusal of 400 is not shown";
  EXPECT_EQ(field_value(retention), Json("400"));
  ASSERT_TRUE(done(click_text("select[aria-label=\"Logging Verbosity\"] option", "Debug")));
  EXPECT_TRUE(eventually([&] { return stores(data_dir(), {{"logging_level", "debug"}}); }, slow::kWebEngine))
      << stored_settings(data_dir()).dump();
  EXPECT_TRUE(stores(data_dir(), {{"history_retention_days", 7}})) << stored_settings(data_dir()).dump();
  // The stored record changed, so the field shows the stored number again.
  EXPECT_TRUE(eventually([&] { return field_value(retention) == Json("7"); }, slow::kWebEngine))
      << field_value(retention);

  // Diagnostics: the archive line names a file in the data folder's diagnostics folder.
  ASSERT_TRUE(done(open_tab("Diagnostics")));
  ASSERT_TRUE(done(click_text(".download-btn", "Export ZIP")));
  std::string line;
  ASSERT_TRUE(eventually(
      [&] {
        const Json shown = page("const line = document.querySelector('[data-archive-path]'); return line ? line.textContent : null;");
        if (shown.is_string()) line = shown.get<std::string>();
        return !line.empty();
      },
      slow::kWebEngine))
      << "no archive line";
  constexpr std::string_view kLead = "Archive saved to: ";
  ASSERT_TRUE(line.starts_with(kLead)) << line;
  const fs::path archive = line.substr(kLead.size());
  std::error_code error;
  EXPECT_TRUE(fs::is_regular_file(archive, error)) << archive;
  EXPECT_EQ(archive.extension(), ".zip");
  EXPECT_TRUE(fs::equivalent(archive.parent_path(), data_dir() / "diagnostics", error)) << archive;
}

TEST_F(SettingsPagesTest, ADictationArrivesAtTheTopOfTheHistoryTabAndClearingItEmptiesTheDatabase) {
  ASSERT_NO_FATAL_FAILURE(start(true));
  if (!program_) return;
  ASSERT_TRUE(done(open_tab("History")));
  auto empty = driver().find_element("[data-history-empty]");
  ASSERT_TRUE(empty) << empty.error();

  std::vector<managers::history::TranscriptionRecord> rows;
  ASSERT_NO_FATAL_FAILURE(rows = dictate(1));
  const auto& row = rows.front();
  Json card;
  EXPECT_TRUE(eventually(
      [&] {
        card = page(R"JS(
          const first = document.querySelector('[data-history-entry]');
          return first ? { id: first.dataset.historyEntry, text: first.querySelector('[data-history-text]').textContent } : null;
        )JS");
        return card.is_object();
      },
      slow::kWebEngine))
      << "the dictation never reached the tab";
  EXPECT_EQ(card, (Json{{"id", std::to_string(row.id)}, {"text", row.text}}));
  EXPECT_EQ(page("return document.querySelectorAll('[data-history-entry]').length;"), 1);

  // Two clicks: the first asks for confirmation, the second clears.
  ASSERT_TRUE(done(click("[data-clear-history]")));
  auto button = driver().find_element("[data-clear-history]");
  ASSERT_TRUE(button) << button.error();
  EXPECT_TRUE(eventually([&] { return driver().text(*button).value_or("") == "Confirm Clear"; }, slow::kWebEngine));
  EXPECT_FALSE(history_rows(data_dir()).empty()) << "one click deleted the history";
  ASSERT_TRUE(done(driver().click(*button)));
  empty = driver().find_element("[data-history-empty]");
  ASSERT_TRUE(empty) << empty.error();
  EXPECT_EQ(driver().text(*empty).value_or(""),
            "No transcriptions yet. Everything you say will be recorded here for quick access.");
  EXPECT_TRUE(history_rows(data_dir()).empty());
}

TEST_F(SettingsPagesTest, ADropDownOpensItsOwnDarkListInsideTheWindowForAVeryLongDeviceName) {
  ASSERT_NO_FATAL_FAILURE(start(false));
  if (!program_) return;
  // A second microphone whose name is longer than the window is wide.
  std::string name;
  for (int i = 0; i < 6; ++i) name += "USB Conference Microphone with Echo Cancellation ";
  name += "Mono";
  auto loaded = fixtures::run_program({"pactl", "--server=" + program_->desktop().pulse().server(), "load-module",
                                       "module-null-source", "source_name=velloran_long_mic", "description='" + name + "'"},
                                      program_->desktop().environment());
  ASSERT_TRUE(loaded) << loaded.error();
  ASSERT_EQ(*loaded, 0);

  ASSERT_TRUE(done(open_tab("Audio")));
  // The window read the devices when it opened.
  ASSERT_TRUE(done(click("button[title=\"Refresh devices\"]")));
  const std::string control = "select[aria-label=\"Active Microphone\"]";
  ASSERT_TRUE(eventually(
      [&] {
        return page("return [...document.querySelectorAll(arguments[0] + ' option')].some((o) => o.value === arguments[1]);",
                    Json{control, name}) == true;
      },
      slow::kWebEngine))
      << "the long name is not among the microphones: "
      << page("return [...document.querySelectorAll(arguments[0] + ' option')].map((o) => o.value);", Json{control}).dump();

  std::unique_ptr<Display, decltype(&XCloseDisplay)> display(XOpenDisplay(program_->desktop().display_name().c_str()),
                                                             XCloseDisplay);
  ASSERT_NE(display, nullptr);
  const int popups = shown_popups(display.get());
  // A press of the real pointer, to which the engine would answer with its own menu.
  ASSERT_TRUE(done(press(control)));
  auto list = driver().find_element("[role=listbox]");
  ASSERT_TRUE(list) << list.error();
  const Json seen = page(R"JS(
    const list = document.querySelector('[role=listbox]');
    const box = list.getBoundingClientRect();
    const long = [...list.querySelectorAll('[role=option]')].find((o) => o.dataset.value === arguments[0]);
    const plain = list.querySelector('[role=option]:not(.active)');
    return {
      colours: [getComputedStyle(list).backgroundColor, getComputedStyle(plain).color],
      inside: box.left >= 0 && box.top >= 0 && box.right <= innerWidth && box.bottom <= innerHeight,
      box: [box.left, box.top, box.right, box.bottom, innerWidth, innerHeight],
      cut: long.scrollWidth > long.clientWidth && getComputedStyle(long).textOverflow === 'ellipsis',
      titled: long.title === arguments[0],
    };
  )JS",
                         Json{name});
  EXPECT_EQ(seen.value("colours", Json()), (Json{"rgb(26, 26, 26)", "rgb(255, 255, 255)"})) << seen.dump();
  EXPECT_EQ(seen.value("inside", false), true) << seen.dump();
  EXPECT_EQ(seen.value("cut", false), true) << seen.dump();
  EXPECT_EQ(seen.value("titled", false), true) << seen.dump();
  // The engine's own menu stays shut.
  EXPECT_EQ(shown_popups(display.get()), popups);

  // A click on the long name stores it, as a pick in a native list would.
  ASSERT_TRUE(done(press("[role=option][title^=\"USB Conference\"]")));
  EXPECT_TRUE(eventually([&] { return stores(data_dir(), {{"selected_microphone", name}}); }, slow::kWebEngine))
      << stored_settings(data_dir()).dump();
  EXPECT_EQ(page("return document.querySelector('[role=listbox]') === null;"), true);
}

TEST_F(SettingsPagesTest, TheClosedLanguageListsArrowKeysShowAndStoreALanguage) {
  ASSERT_NO_FATAL_FAILURE(start(false));
  if (!program_) return;
  ASSERT_TRUE(done(open_tab("Model")));
  const std::string control = "select[aria-label=\"Recognition Language\"]";
  ASSERT_TRUE(driver().find_element(control));
  const auto shown = [&] {
    return page("const s = document.querySelector(arguments[0]); return [s.value, s.selectedOptions[0]?.textContent ?? null];",
                Json{control});
  };
  ASSERT_EQ(shown(), (Json{"auto", "Auto-Detect (slower)"}));
  ASSERT_EQ(page("const s = document.querySelector(arguments[0]); s.focus(); return document.activeElement === s;", Json{control}),
            true);
  // Real key presses: "Show all languages" stands between Auto-Detect and the first language.
  const auto key = [&](const std::string& name) {
    return program_->xdotool({"search", "--onlyvisible", "--name", "^" + std::string(kSettingsTitle) + "$", "windowfocus",
                              "--sync", "%1", "key", name});
  };
  ASSERT_TRUE(done(key("Down")));
  EXPECT_TRUE(eventually([&] { return shown() == Json{"sq", "Albanian"}; }, slow::kWebEngine)) << shown().dump();
  EXPECT_TRUE(eventually([&] { return stores(data_dir(), {{"selected_language", "sq"}}); }, slow::kWebEngine))
      << stored_settings(data_dir()).dump();
  ASSERT_TRUE(done(key("Up")));
  EXPECT_TRUE(eventually([&] { return shown() == Json{"auto", "Auto-Detect (slower)"}; }, slow::kWebEngine)) << shown().dump();
  EXPECT_TRUE(eventually([&] { return stores(data_dir(), {{"selected_language", "auto"}}); }, slow::kWebEngine))
      << stored_settings(data_dir()).dump();
  EXPECT_EQ(page("return document.querySelector('[role=listbox]') === null;"), true);
}

TEST_F(SettingsPagesTest, TheNoticeOfANewDictationIsInViewWhereTheUserHasScrolledTheHistory) {
  ASSERT_NO_FATAL_FAILURE(start(true));
  if (!program_) return;
  constexpr std::size_t kEarlier = 12;
  {
    auto history = managers::history::HistoryManager::create(data_dir() / "history.db", support::SystemClock::instance());
    ASSERT_TRUE(history) << history.error().message();
    for (std::size_t i = 0; i < kEarlier; ++i) {
      auto added = history->add_transcription_with_context("An earlier dictation, number " + std::to_string(i), "", 2000,
                                                           std::nullopt, std::nullopt, std::nullopt, std::nullopt);
      ASSERT_TRUE(added) << added.error().message();
    }
  }
  ASSERT_TRUE(done(open_tab("History")));
  ASSERT_TRUE(eventually([&] { return page("return document.querySelectorAll('[data-history-entry]').length;") == kEarlier; },
      slow::kWebEngine));
  const std::string viewport = ".main-content [data-scroll-area-viewport]";
  ASSERT_TRUE(eventually(
      [&] {
        return page("const v = document.querySelector(arguments[0]); v.scrollTop = v.scrollHeight; return v.scrollTop > 100;",
                    Json{viewport}) == true;
      },
      slow::kWebEngine))
      << "the history does not scroll";

  ASSERT_NO_FATAL_FAILURE(dictate(kEarlier + 1));
  auto notice = driver().find_element("[data-new-entries]");
  ASSERT_TRUE(notice) << notice.error();
  const Json seen = page(R"JS(
    const view = document.querySelector(arguments[0]);
    const shown = view.getBoundingClientRect();
    const box = document.querySelector('[data-new-entries]').getBoundingClientRect();
    const middle = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
    return {
      scrolled: view.scrollTop > 100,
      inView: box.top >= shown.top && box.bottom <= shown.bottom,
      onTop: middle !== null && middle.closest('[data-new-entries]') !== null,
      boxes: [box.top, box.bottom, shown.top, shown.bottom],
    };
  )JS",
                         Json{viewport});
  EXPECT_EQ(seen.value("scrolled", false), true) << seen.dump();
  EXPECT_EQ(seen.value("inView", false), true) << seen.dump();
  EXPECT_EQ(seen.value("onTop", false), true) << seen.dump();
}

}  // namespace
}  // namespace velloran::e2e
