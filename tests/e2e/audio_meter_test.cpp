// The Audio tab's level meter on the real program: it follows a tone played into the virtual
// microphone while the settings window has the focus, rests at 0 while another window has it,
// and follows the tone again once the focus is back. A driven page's capture is granted by the
// driver's session, so the web view's own answer is tested in the GTK suite.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "driven_program_test.h"
#include "eventually.h"
#include "sim_audio_system.h"
#include "support/expected.h"
#include "x11_test_client.h"

namespace velloran::e2e {
namespace {

using namespace std::chrono_literals;
using fixtures::eventually;
namespace slow = fixtures::slow;

constexpr const char* kSettingsPage = "Velloran Settings";
constexpr const char* kSettingsWindowName = "^Velloran Settings$";

// A tone into the microphone, half a second at a time, until it goes out of scope.
class ToneLoop {
 public:
  explicit ToneLoop(const fixtures::DesktopSession& desktop)
      : thread_([this, &desktop] {
          const auto half_second = fixtures::tone(fixtures::PulseDaemon::kMicrophoneRate / 2,
                                                  fixtures::PulseDaemon::kMicrophoneRate, 1, 0.5f);
          while (!stop_) {
            if (auto fed = desktop.feed_microphone(half_second); !fed) {
              failure_ = fed.error();
              return;
            }
            ++halves_fed_;
          }
        }) {}
  ~ToneLoop() { (void)stop(); }
  ToneLoop(const ToneLoop&) = delete;
  ToneLoop& operator=(const ToneLoop&) = delete;
  // Half seconds of tone the microphone has taken so far.
  int halves_fed() const { return halves_fed_; }
  // Ends the tone; why it ended early, empty when it played to the end.
  std::string stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    return failure_;
  }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<int> halves_fed_{0};
  std::string failure_;
  std::thread thread_;
};

class AudioMeterTest : public DrivenProgramTest {
 protected:
  // Onboarding done and start_hidden off: the settings window opens at start.
  fixtures::DesktopSessionOptions options() const override { return fixtures::onboarded_session(false, false); }

  // The meter's percentage, or the failure text it shows instead; null before it is drawn.
  Json meter() {
    auto shown = driver().execute_script(R"JS(
      const error = document.querySelector('.mic-meter-error');
      if (error) return error.textContent;
      const track = document.querySelector('.mic-meter-track[role="progressbar"]');
      return track ? Number(track.getAttribute('aria-valuenow')) : null;
    )JS");
    return shown ? *shown : Json();
  }

  bool meter_above_zero() {
    const Json level = meter();
    return level.is_number() && level.get<double>() > 0;
  }
};

TEST_F(AudioMeterTest, TheMeterFollowsTheMicrophoneOnlyWhileTheSettingsWindowHasTheFocus) {
  if (!program_) return;
  ASSERT_TRUE(eventually([&] { return program_->switch_to_page(kSettingsPage).has_value(); }, slow::kWebEngine))
      << "no settings window";
  auto waited = driver().set_implicit_wait(20s);
  ASSERT_TRUE(waited) << waited.error();
  Expected<Json, std::string> tab;
  ASSERT_TRUE(eventually(
      [&] {
        tab = driver().execute_script(
            "return [...document.querySelectorAll('.nav-item')].find((i) => i.textContent.trim() === 'Audio') ?? null;");
        return tab && tab->is_object() && !tab->empty();
      },
      slow::kWebEngine))
      << "no Audio tab in the sidebar";
  ASSERT_TRUE(driver().click(tab->begin().value().get<std::string>()));
  // The window is shown and given the focus as it opens; the X focus makes sure of it.
  ASSERT_TRUE(eventually(
      [&] { return program_->xdotool({"search", "--onlyvisible", "--name", kSettingsWindowName, "windowfocus"}).has_value(); },
      slow::kWebEngine))
      << "the settings window is not shown";

  ToneLoop tone(program_->desktop());
  EXPECT_TRUE(eventually([&] { return meter_above_zero(); }, slow::kWebEngine))
      << "the meter never rose: " << meter().dump();

  fixtures::X11TestClient x11(program_->desktop().display_name());
  const unsigned long other = x11.create_window({.wm_name = "Another program"});
  x11.focus(other);
  EXPECT_TRUE(eventually([&] { return meter() == Json(0); }, slow::kWebEngine))
      << "the meter went on without the focus: " << meter().dump();
  // It stays at rest while another second of tone goes into the microphone.
  const int fed_before = tone.halves_fed();
  Json rest = meter();
  EXPECT_TRUE(eventually([&] { return (rest = meter()) != Json(0) || tone.halves_fed() >= fed_before + 2; },
      slow::kWebEngine));
  EXPECT_EQ(rest, Json(0));

  ASSERT_TRUE(program_->xdotool({"search", "--onlyvisible", "--name", kSettingsWindowName, "windowfocus"}));
  EXPECT_TRUE(eventually([&] { return meter_above_zero(); }, slow::kWebEngine))
      << "the meter did not rise again with the focus back: " << meter().dump();
  EXPECT_EQ(tone.stop(), "");
}

}  // namespace
}  // namespace velloran::e2e
