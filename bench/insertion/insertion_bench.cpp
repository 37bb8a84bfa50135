// How long typing a dictation takes until its last character has reached the focused window:
// 500 ASCII characters (target under 0.5 s) and 100 characters the layout lacks, which go on
// remapped spare keys (target under 2 s); and the four keys of the paste chord (target under
// 10 ms).

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "os/linux/x11/x11_clipboard.h"
#include "os/linux/x11/x11_desktop_windows.h"
#include "os/linux/x11/x11_injection_ledger.h"
#include "os/linux/x11/x11_synthetic_input.h"
#include "services/smart_insert.h"
#include "support/utf8.h"
#include "typing_target.h"
#include "xvfb_server.h"

namespace {

using namespace velloran;
using Millis = std::chrono::duration<double, std::milli>;

struct Timing {
  double median;
  double worst;
};

std::string ascii_text(std::size_t length) {
  const std::string words = "The quick brown fox jumps over the lazy dog, 0123456789! ";
  std::string text;
  while (text.size() < length) text += words[text.size() % words.size()];
  return text;
}

// Distinct CJK ideographs: no key of the test keyboard has them.
std::string outside_layout_text(std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) support::append_utf8(text, static_cast<char32_t>(0x4E00 + i));
  return text;
}

std::optional<Timing> measure(services::SmartInsertService& service, const testing::TypingTarget& target,
                              const std::string& text, int rounds) {
  std::vector<double> samples;
  for (int i = 0; i < rounds; ++i) {
    const std::size_t expected = target.typed().size() + text.size();
    const auto start = std::chrono::steady_clock::now();
    auto used = service.insert_text(text, settings::PasteMethod::Direct, settings::ClipboardHandling::DontModify);
    if (!used || !target.wait_typed(expected, std::chrono::seconds(30))) {
      std::fprintf(stderr, "the text did not arrive\n");
      return std::nullopt;
    }
    samples.push_back(Millis(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(samples.begin(), samples.end());
  return Timing{samples[samples.size() / 2], samples.back()};
}

// The four keys of the paste chord, sent back to back as the insertion sends them: the time
// spent in the calls (each reads the keyboard map).
std::optional<Timing> measure_paste_chord(os::SyntheticInput& input, int rounds) {
  std::vector<double> samples;
  for (int i = 0; i < rounds; ++i) {
    const auto start = std::chrono::steady_clock::now();
    for (auto [vk, direction] : {std::pair{0x11u, os::KeyDirection::Down}, {0x56u, os::KeyDirection::Down},
                                 {0x56u, os::KeyDirection::Up}, {0x11u, os::KeyDirection::Up}})
      if (!input.send_key(vk, direction)) {
        std::fprintf(stderr, "the chord was not sent\n");
        return std::nullopt;
      }
    samples.push_back(Millis(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(samples.begin(), samples.end());
  return Timing{samples[samples.size() / 2], samples.back()};
}

bool report(const char* what, std::optional<Timing> timing, double target_ms) {
  if (!timing) return false;
  std::printf("%-34s median %8.2f ms  worst %8.2f ms  target %6.0f ms  worst/target %.2f\n", what, timing->median,
              timing->worst, target_ms, timing->worst / target_ms);
  return true;
}

}  // namespace

int main() {
  auto server = fixtures::XvfbServer::start();
  if (!server) {
    std::fprintf(stderr, "no display: %s\n", server.error().c_str());
    return 1;
  }
  const std::string& display = server->display_name();
  testing::TypingTarget target(display, "Gedit");
  auto ledger = std::make_shared<os::linux_os::InjectionLedger>();
  auto synthetic = std::make_shared<os::linux_os::X11SyntheticInput>(display, ledger);
  services::SmartInsertService service({std::make_shared<os::linux_os::X11DesktopWindows>(display), synthetic,
                                        std::make_shared<os::linux_os::X11Clipboard>(display),
                                        &support::SystemClock::instance()});
  bool ok = report("500 ASCII characters", measure(service, target, ascii_text(500), 20), 500.0);
  ok = report("100 characters outside the layout", measure(service, target, outside_layout_text(100), 10), 2000.0) && ok;
  ok = report("paste chord (4 keys sent)", measure_paste_chord(*synthetic, 200), 10.0) && ok;
  return ok ? 0 : 1;
}
