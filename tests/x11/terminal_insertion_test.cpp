// Dictation into real programs under a window manager: terminals running `cat > file` in the
// foreground (each pasting with its own keys, the xterm family from the primary selection)
// and GTK entries, pasted or typed. What arrives is read back from the file the program
// writes; the user's selections and keyboard map are theirs again afterwards.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <optional>

#include "child_process.h"
#include "eventually.h"
#include "os/linux/x11/x11_clipboard.h"
#include "os/linux/x11/x11_desktop_windows.h"
#include "services/smart_insert.h"
#include "session_bus.h"
#include "support/utf16.h"
#include "support/utf8.h"
#include "temp_dir.h"
#include "whole_file_bytes.h"
#include "window_manager.h"
#include "x11_desktop_fixture.h"
#include "xclip.h"
// Last: Xlib defines None, a name the settings use.
#include <X11/Xlib.h>

namespace velloran::testing {
namespace {

using namespace std::chrono_literals;
using services::InsertStrategy;
using settings::ClipboardHandling;
using settings::PasteMethod;

// Writes the entry's text to the file named by its first argument on every change; GTK 3, or
// GTK 4 (which reads the keyboard map on its own) when the second argument is 4.
constexpr std::string_view kEntryProgram = R"(
import sys, gi
gtk4 = sys.argv[2:] == ['4']
gi.require_version('Gtk', '4.0' if gtk4 else '3.0')
from gi.repository import Gtk, Gdk, GLib
if gtk4:
    GLib.set_prgname('entrytarget4')
    Gtk.init()
else:
    Gdk.set_program_class('EntryTarget')
window = Gtk.Window(title='entry target')
entry = Gtk.Entry()
def changed(widget):
    with open(sys.argv[1], 'w') as f:
        f.write(widget.get_text())
entry.connect('changed', changed)
loop = GLib.MainLoop()
if gtk4:
    window.set_child(entry)
    window.connect('close-request', lambda *a: loop.quit())
    window.present()
else:
    window.add(entry)
    window.connect('destroy', lambda *a: loop.quit())
    window.show_all()
entry.grab_focus()
open(sys.argv[1], 'w').close()
loop.run()
)";

// The whole core keyboard map, to see it given back as it was.
std::vector<KeySym> keyboard_map(Display* display) {
  int min_keycode = 0, max_keycode = 0, per_keycode = 0;
  XDisplayKeycodes(display, &min_keycode, &max_keycode);
  KeySym* syms = XGetKeyboardMapping(display, static_cast<KeyCode>(min_keycode), max_keycode - min_keycode + 1,
                                     &per_keycode);
  std::vector<KeySym> map(syms, syms + static_cast<std::size_t>(max_keycode - min_keycode + 1) * per_keycode);
  XFree(syms);
  return map;
}

class TerminalInsertion : public X11DesktopFixture {
 protected:
  void SetUp() override {
    X11DesktopFixture::SetUp();
    manager_.emplace(display());
    ASSERT_TRUE(manager_->running()) << manager_->error();
    auto bus = fixtures::SessionBus::start();
    ASSERT_TRUE(bus.has_value()) << bus.error();
    bus_.emplace(std::move(*bus));
    windows_ = std::make_shared<os::linux_os::X11DesktopWindows>(display());
    clipboard_ = std::make_shared<os::linux_os::X11Clipboard>(display());
    primary_ = std::make_shared<os::linux_os::X11Clipboard>(display(), os::linux_os::X11Selection::Primary);
  }

  // Starts the program with the output file in its arguments; returns once its window has the
  // focus and the file exists (the program is ready to take input).
  void start(std::vector<std::string> argv, const std::string& window_class) {
    auto environment = bus_->environment();
    environment["DISPLAY"] = display();
    environment["LANG"] = "C.UTF-8";
    environment["LC_ALL"] = "C.UTF-8";
    environment["NO_AT_BRIDGE"] = "1";
    environment["GTK_A11Y"] = "none";
    auto child = fixtures::ChildProcess::start(argv, environment);
    ASSERT_TRUE(child.has_value()) << child.error();
    program_.emplace(std::move(*child));
    ASSERT_TRUE(fixtures::eventually(
        [&] {
          auto foreground = windows_->foreground_window();
          return foreground && support::utf16_to_utf8_lossy(windows_->class_name(*foreground, 256)) == window_class &&
                 windows_->focused_control(*foreground) && std::filesystem::exists(output());
        },
        fixtures::slow::kProgramStart))
        << "no focused " << window_class << " window";
  }

  // As the user's session sets it.
  void set_layout(const std::string& layout) {
    auto status = fixtures::run_program({"setxkbmap", "-display", display(), layout}, {});
    ASSERT_TRUE(status.has_value()) << status.error();
    ASSERT_EQ(*status, 0);
  }

  std::filesystem::path output() const { return dir_.path() / "out.txt"; }
  // `cat > file` with the terminal in non-canonical mode, so that a line needs no Return.
  std::string cat_command() const { return "stty -icanon; exec cat > '" + output().string() + "'"; }

  // Inserted as a dictation is, with the user's settings; what the program got is in the file,
  // after what it got before.
  void expect_dictation_arrives(const std::string& text, PasteMethod method = PasteMethod::Smart,
                                ClipboardHandling handling = ClipboardHandling::DontModify,
                                const std::string& before = "") {
    services::SmartInsertService service({windows_, synthetic_, clipboard_, &support::SystemClock::instance(), primary_});
    auto used = service.insert_text(text, method, handling);
    ASSERT_TRUE(used.has_value()) << used.error();
    const bool typed = method == PasteMethod::Direct || method == PasteMethod::NativeInjection;
    EXPECT_EQ(used->strategy, typed ? InsertStrategy::DirectInjection : InsertStrategy::ClipboardTransient);
    used->restore.run();
    EXPECT_TRUE(
        fixtures::eventually([&] { return fixtures::file_text(output()) == before + text; }, fixtures::slow::kDesktop))
        << "the file holds '" << fixtures::file_text(output()) << "'";
  }

  fixtures::TempDir dir_{"terminal_insertion"};
  std::optional<fixtures::WindowManager> manager_;
  std::optional<fixtures::SessionBus> bus_;
  std::shared_ptr<os::linux_os::X11DesktopWindows> windows_;
  std::shared_ptr<os::linux_os::X11Clipboard> clipboard_;
  std::shared_ptr<os::linux_os::X11Clipboard> primary_;
  std::optional<fixtures::ChildProcess> program_;
};

const std::string kDictation = "dictated na\u00EFve Gr\u00FC\u00DFe ";

struct Terminal {
  std::string name;
  // The program and its options before the command it runs.
  std::vector<std::string> program;
  std::string window_class;
  // Takes the command as one text to parse rather than as its words.
  bool command_in_one_argument = false;
};

// Each known by another of its names: the class, the instance name, the program alone.
const std::vector<Terminal> kTerminals = {
    {"xterm", {"xterm", "-u8", "-e"}, "XTerm"},
    {"xterm with its own class", {"xterm", "-class", "MyShell", "-u8", "-e"}, "MyShell"},
    {"xterm with its own class and name", {"xterm", "-name", "myshell", "-class", "MyShell", "-u8", "-e"}, "MyShell"},
    {"xfce4-terminal", {"xfce4-terminal", "--disable-server", "-x"}, "Xfce4-terminal"},
    {"GNOME Console", {"kgx", "--"}, "kgx"},
    {"mlterm", {"mlterm", "-e"}, "mlterm"},
    {"termit", {"termit", "-e"}, "Termit", true},
    {"pterm", {"pterm", "-e"}, "Pterm"},
};

// One desktop for all of them, one terminal after another, with the user's own selection
// made before: the text arrives whole each time, and the selection is the user's again after.
TEST_F(TerminalInsertion, EveryTerminalGetsEachDictationWhole) {
  auto selected = xclip_copy(display(), client_->display(), dir_.path(), "the user's selection", "primary");
  ASSERT_TRUE(selected.has_value()) << selected.error();
  for (const auto& terminal : kTerminals) {
    SCOPED_TRACE(terminal.name);
    std::filesystem::remove(output());
    auto argv = terminal.program;
    if (terminal.command_in_one_argument)
      argv.push_back("sh -c \"" + cat_command() + "\"");
    else
      argv.insert(argv.end(), {"sh", "-c", cat_command()});
    start(argv, terminal.window_class);
    if (HasFatalFailure()) return;
    std::string arrived;
    for (int dictation = 1; dictation <= 3; ++dictation) {
      const std::string text = kDictation + std::to_string(dictation) + " ";
      expect_dictation_arrives(text, PasteMethod::Smart, ClipboardHandling::DontModify, arrived);
      arrived += text;
    }
    EXPECT_EQ(xclip_paste(display(), "UTF8_STRING", "primary"), "the user's selection");
    program_.reset();
  }
}

// Shift+Insert pastes the primary selection in xterm and the clipboard in GTK: both get it.
TEST_F(TerminalInsertion, ShiftInsertReachesXtermAndAGtkEntry) {
  start({"xterm", "-u8", "-e", "sh", "-c", cat_command()}, "XTerm");
  expect_dictation_arrives(kDictation, PasteMethod::ShiftInsert);
  program_.reset();
  std::filesystem::remove(output());
  const auto script = dir_.path() / "entry_target.py";
  std::ofstream(script) << kEntryProgram;
  start({"/usr/bin/python3", script.string(), output().string()}, "EntryTarget");
  expect_dictation_arrives(kDictation, PasteMethod::ShiftInsert);
}

TEST_F(TerminalInsertion, AGtkEntryGetsTheTextWithCtrlV) {
  const auto script = dir_.path() / "entry_target.py";
  std::ofstream(script) << kEntryProgram;
  start({"/usr/bin/python3", script.string(), output().string()}, "EntryTarget");
  expect_dictation_arrives(kDictation, PasteMethod::Smart, ClipboardHandling::CopyToClipboard);
}

// More distinct characters the layout lacks than the keyboard has spare keys, from many
// scripts, with ASCII between them; some come again after the others.
const std::string kManyScripts =
    "caf\u00E9 na\u00EFve Gr\u00FC\u00DFe \u00E0\u00E7\u00F1\u00F8\u00E5\u00E6 \u0151\u0142 "
    "\u03B1\u03B2\u03B3\u03B4\u03BB\u03A9 \u0436\u0416\u044F\u0434\u0444 \u65E5\u672C\u8A9E\u4E2D\u6587 "
    "\u05E9\u05DC\u05D5\u05DD \u0633\u0644\u0627\u0645 \U0001F600\U0001F389 5\u20AC \u00A9 "
    "again \u00E9 \u0436 \u65E5 \u05E9 \u0633 \U0001F600 \u20AC end ";

// Typing as the direct methods do gives every character exactly, whatever the program reads
// the keyboard map with, and leaves the keyboard map as it was.
TEST_F(TerminalInsertion, TypingGivesEveryCharacterExactly) {
  struct Target {
    std::string name;
    std::vector<std::string> argv;
    std::string window_class;
    PasteMethod method;
  };
  const auto script = dir_.path() / "entry_target.py";
  std::ofstream(script) << kEntryProgram;
  const std::vector<Target> targets = {
      {"xterm", {"xterm", "-u8", "-e", "sh", "-c", cat_command()}, "XTerm", PasteMethod::Direct},
      {"GTK 3 entry", {"/usr/bin/python3", script.string(), output().string()}, "EntryTarget", PasteMethod::Direct},
      {"GTK 4 entry",
       {"/usr/bin/python3", script.string(), output().string(), "4"},
       "entrytarget4",
       PasteMethod::NativeInjection},
  };
  const auto map_before = keyboard_map(client_->display());
  for (const auto& target : targets) {
    SCOPED_TRACE(target.name);
    std::filesystem::remove(output());
    start(target.argv, target.window_class);
    if (HasFatalFailure()) return;
    expect_dictation_arrives(kManyScripts, target.method);
    EXPECT_EQ(keyboard_map(client_->display()), map_before);
    program_.reset();
  }
}

// Every letter of Latin-1, capital and small, in runs of 16, fewer than the keyboard's spare
// keys; then all of Latin Extended-A at once, more than one change of the map holds.
std::vector<std::string> latin_letter_dictations() {
  std::vector<std::string> dictations(5);
  for (char32_t c = 0xC0; c <= 0x17F; ++c)
    support::append_utf8(dictations[std::min<std::size_t>((c - 0xC0) / 16, 4)], c);
  return dictations;
}

// The layouts hold these letters in different ways (some on their keys, some in one case only,
// most not at all). Each arrives in its own case in a program reading key events and in one
// reading them through an input method.
TEST_F(TerminalInsertion, LettersKeepTheirCaseOnEveryLayout) {
  const auto script = dir_.path() / "entry_target.py";
  std::ofstream(script) << kEntryProgram;
  const auto dictations = latin_letter_dictations();
  for (const char* layout : {"us", "de", "fr"}) {
    SCOPED_TRACE(layout);
    set_layout(layout);
    const struct {
      std::vector<std::string> argv;
      std::string window_class;
      PasteMethod method;
    } targets[] = {
        {{"xterm", "-u8", "-e", "sh", "-c", cat_command()}, "XTerm", PasteMethod::Direct},
        {{"/usr/bin/python3", script.string(), output().string()}, "EntryTarget", PasteMethod::NativeInjection},
    };
    for (const auto& target : targets) {
      SCOPED_TRACE(target.window_class);
      std::filesystem::remove(output());
      start(target.argv, target.window_class);
      if (HasFatalFailure()) return;
      std::string arrived;
      for (const auto& text : dictations) {
        expect_dictation_arrives(text, target.method, ClipboardHandling::DontModify, arrived);
        if (HasFailure()) return;
        arrived += text;
      }
      program_.reset();
    }
  }
}

}  // namespace
}  // namespace velloran::testing
