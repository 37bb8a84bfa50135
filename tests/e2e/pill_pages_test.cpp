// The two small pills of the real program, driven with the real hotkey: the tooltip that says
// the model is missing beside the pointer, and the overlay that shows the level while
// recording, then the transcription, then goes.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "driven_program_test.h"
#include "eventually.h"
#include "support/expected.h"

namespace velloran::e2e {
namespace {

using namespace std::chrono_literals;
using fixtures::eventually;
namespace slow = fixtures::slow;

constexpr const char* kTooltipPage = "Velloran Tooltip";
constexpr const char* kOverlayPage = "Velloran Overlay";

::testing::AssertionResult done(const Expected<void, std::string>& result) {
  if (result) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << result.error();
}

// Each snapshot the page script takes when its pill changes, in order, unless it equals the
// one before: the test reads them afterwards, so a state shown for a moment is not missed.
constexpr const char* kRecorder = R"JS(
  const pill = document.querySelector(arguments[0]);
  const record = (window.__pillRecord__ = []);
  const note = () => {
    const taken = snapshot(pill);
    if (JSON.stringify(record.at(-1)) !== JSON.stringify(taken)) record.push(taken);
  };
  window.__pillObserver__ = new MutationObserver(note);
  window.__pillObserver__.observe(pill, { attributes: true, attributeFilter: ['class', 'style'], subtree: true,
                                          childList: true, characterData: true });
  pill.addEventListener('transitionend', note);
  note();
)JS";

class PillPagesTest : public DrivenProgramTest {
 protected:
  Json page(std::string_view script, Json arguments = Json::array()) {
    auto value = driver().execute_script(script, std::move(arguments));
    EXPECT_TRUE(value) << value.error();
    return value ? *value : Json();
  }

  ::testing::AssertionResult open_page(const std::string& title) {
    if (eventually([&] { return program_->switch_to_page(title).has_value(); }, slow::kWebEngine))
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "no page \"" << title << "\"";
  }

  // Sends the event from the current page to every page until the condition holds there: its
  // listeners are in place before the program's own events come. An event sent before the page
  // registered its listener is dropped, so it is sent again until it is heard.
  ::testing::AssertionResult hears(const std::string& event, const Json& payload, const std::string& condition) {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < deadline) {
      auto sent = driver().execute_script(
          "return window.__VELLORAN__.emit(arguments[0], arguments[1]).then(() => true);", Json::array({event, payload}));
      if (!sent) return ::testing::AssertionFailure() << event << ": " << sent.error();
      if (eventually([&] { return page("return " + condition + ";") == true; }, 1s))
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "the page never showed " << event << " " << payload.dump();
  }

  // Starts the record of the pill's snapshots, taken by the function body over `pill`.
  void record(const std::string& pill, const std::string& snapshot) {
    page("const snapshot = (pill) => {" + snapshot + "};" + kRecorder, Json::array({pill}));
  }
  Json recorded() { return page("return window.__pillRecord__;"); }

  bool window_shown(const std::string& name) {
    return program_->xdotool({"search", "--onlyvisible", "--name", "^" + name + "$"}).has_value();
  }
};

class PillPagesWithoutModelTest : public PillPagesTest {
 protected:
  fixtures::DesktopSessionOptions options() const override { return fixtures::onboarded_session(true, false); }
};

TEST_F(PillPagesWithoutModelTest, TheHotkeyShowsTheWideErrorPillSayingModelMissingAtThePointer) {
  ASSERT_TRUE(open_page(kTooltipPage));
  ASSERT_TRUE(hears("tooltip-state", "copied", "document.getElementById('shape').className === 'copied'"));
  ASSERT_TRUE(hears("tooltip-state", "recording", "document.getElementById('shape').className === 'recording'"));
  record("#shape", R"JS(
    return { state: pill.className, width: pill.getBoundingClientRect().width,
             text: document.getElementById('error-status-text').textContent };
  )JS");

  const int pointer_x = 312, pointer_y = 207;
  ASSERT_TRUE(done(program_->xdotool({"mousemove", std::to_string(pointer_x), std::to_string(pointer_y)})));
  ASSERT_TRUE(done(program_->hotkey(true)));
  // The driver gives a hidden window the corner of the screen, so the rect at the pointer is
  // the shown window's; it hides again on its own after a while.
  const WindowRect at_pointer{pointer_x, pointer_y, 116, 40};
  std::vector<WindowRect> seen_rects;
  EXPECT_TRUE(eventually(
      [&] {
        auto rect = driver().window_rect();
        if (rect && (seen_rects.empty() || seen_rects.back() != *rect)) seen_rects.push_back(*rect);
        return rect && *rect == at_pointer;
      },
      slow::kWebEngine))
      << "the tooltip window was not shown at " << at_pointer << " but at " << ::testing::PrintToString(seen_rects)
      << "; the log ends:\n"
      << program_->log_tail();
  ASSERT_TRUE(done(program_->hotkey(false)));

  // The pill widens to its error width once its transition ends.
  const Json wide_error = {{"state", "error"}, {"width", 108}, {"text", "Model missing"}};
  Json seen;
  EXPECT_TRUE(eventually(
      [&] {
        seen = recorded();
        return seen.is_array() && std::ranges::find(seen, wide_error) != seen.end();
      },
      slow::kWebEngine))
      << "the pill went through " << seen.dump();
}

class PillPagesWithModelTest : public PillPagesTest {
 protected:
  fixtures::DesktopSessionOptions options() const override { return fixtures::onboarded_session(true, true); }
};

// What a snapshot of the overlay shows.
std::string phase(const Json& snapshot) {
  if (!snapshot.value("shown", false)) return "hidden";
  const std::string content = snapshot.value("content", "");
  if (content == "bars") return "recording";
  if (content == "dots") return "transcribing";
  return content;
}

TEST_F(PillPagesWithModelTest, HoldingTheHotkeyFadesInMovingBarsAndTheReleaseTranscribesThenHides) {
  ASSERT_TRUE(open_page(kOverlayPage));
  const std::string pill = ".recording-overlay";
  const std::string faded_in = "document.querySelector('.recording-overlay').classList.contains('fade-in')";
  ASSERT_TRUE(hears("show-overlay", "recording", faded_in));
  ASSERT_TRUE(hears("hide-overlay", nullptr, "!" + faded_in));
  record(pill, R"JS(
    const bars = [...pill.querySelectorAll('.bars-container .bar')].map((bar) => parseFloat(bar.style.height));
    const content = bars.length ? 'bars' : pill.querySelector('.transcribing-text') ? 'dots'
                  : pill.querySelector('svg') ? 'check' : 'none';
    return { shown: pill.classList.contains('fade-in'), content, bars };
  )JS");

  ASSERT_TRUE(done(program_->hotkey(true)));
  EXPECT_TRUE(eventually([&] { return page("return " + faded_in + ";") == true; }, slow::kWebEngine))
      << "holding the hotkey did not show the pill; the log ends:\n"
      << program_->log_tail();
  EXPECT_TRUE(eventually([&] { return window_shown("Overlay"); }, slow::kWebEngine))
      << "the overlay window is not shown";
  auto fed = program_->speak();
  // The fade takes 0.3 s and the tone a second, but a busy machine draws late: wait for the end
  // of the fade while the hotkey is still held.
  Json opacity;
  EXPECT_TRUE(eventually(
      [&] {
        opacity = page("return getComputedStyle(document.querySelector('.recording-overlay')).opacity;");
        return opacity == "1";
      },
      slow::kWebEngine))
      << "the pill stopped fading in at opacity " << opacity.dump();
  ASSERT_TRUE(done(program_->hotkey(false)));
  ASSERT_TRUE(fed) << fed.error();

  Json seen;
  std::vector<std::string> phases;
  EXPECT_TRUE(eventually(
      [&] {
        seen = recorded();
        phases.clear();
        for (const auto& snapshot : seen)
          if (phases.empty() || phases.back() != phase(snapshot)) phases.push_back(phase(snapshot));
        return phases.size() >= 4;
      },
      slow::kRecognition))
      << "the pill went through " << seen.dump() << "; the log ends:\n"
      << program_->log_tail();
  EXPECT_EQ(phases, (std::vector<std::string>{"hidden", "recording", "transcribing", "hidden"})) << seen.dump();
  EXPECT_TRUE(eventually([&] { return !window_shown("Overlay"); }, slow::kWebEngine))
      << "the overlay window is still shown";

  // The bars followed the tone: several different outlines, some above the silent floor.
  std::set<std::vector<double>> outlines;
  double tallest = 0;
  for (const auto& snapshot : seen) {
    if (phase(snapshot) != "recording") continue;
    const auto bars = snapshot["bars"].get<std::vector<double>>();
    outlines.insert(bars);
    for (double height : bars) tallest = std::max(tallest, height);
  }
  EXPECT_GE(outlines.size(), 2u) << seen.dump();
  EXPECT_GT(tallest, 4.0) << seen.dump();
}

}  // namespace
}  // namespace velloran::e2e
