#include "os/linux/x11/x11_clipboard.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xlib-xcb.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <future>
#include <optional>

#include "os/linux/x11/x11_display.h"
#include "support/file_descriptor.h"
#include "support/log.h"
#include "support/utf8.h"

namespace velloran::os::linux_os {

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::string_view kTarget = "os::linux::x11::clipboard";
// A program that owns the selection and does not answer within this time is holding it.
constexpr std::chrono::milliseconds kAnswerLimit{500};
// A paste that stops taking its pieces is given up after this time.
constexpr std::chrono::seconds kStalledTransfer{5};
constexpr std::chrono::seconds kManagerLimit{2};

std::string latin1_to_utf8(std::string_view bytes) {
  std::string out;
  for (unsigned char c : bytes) support::append_utf8(out, c);
  return out;
}

std::optional<std::string> utf8_to_latin1(std::string_view text) {
  std::string out;
  for (std::size_t at = 0; at < text.size();) {
    auto cp = support::decode_utf8(text, at);
    if (!cp || *cp > 0xFF) return std::nullopt;
    out.push_back(static_cast<char>(*cp));
  }
  return out;
}

ClipboardFailure failure(ClipboardFailure::Kind kind, std::string description = {}) {
  return {kind, std::move(description)};
}

}  // namespace

class X11Clipboard::Owner {
 public:
  static Expected<std::unique_ptr<Owner>, std::string> start(const std::string& display_name,
                                                                 X11Selection selection) {
    auto display = open_display(display_name);
    if (!display) return forward_error(display);
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return std::unexpected(std::string("cannot make a wake-up pipe"));
    return std::unique_ptr<Owner>(new Owner(std::move(*display), selection, fds[0], fds[1]));
  }

  ~Owner() {
    post([](Owner& owner) { owner.hand_to_manager(); });
    post([](Owner& owner) { owner.quit_ = true; });
    if (thread_.joinable()) thread_.join();
    XDestroyWindow(display_.get(), window_);
  }

  // Runs the work on the owner's thread and waits for it.
  void run(const std::function<void(Owner&)>& work) {
    std::promise<void> done;
    auto finished = done.get_future();
    post([&](Owner& owner) {
      work(owner);
      done.set_value();
    });
    finished.wait();
  }

  Expected<std::string, ClipboardFailure> read();
  Expected<void, ClipboardFailure> write(std::string_view text);
  // A window and the windows its program asks from share the client part of their ids.
  bool taken_by_client_of(Window window) const {
    return std::ranges::find(takers_, client_of(window)) != takers_.end();
  }

 private:
  struct Transfer {
    Window requestor;
    Atom property;
    Atom type;
    std::shared_ptr<const std::string> data;
    std::size_t offset = 0;
    Clock::time_point last_activity;
  };

  Owner(DisplayPtr display, X11Selection selection, int wake_read, int wake_write)
      : display_(std::move(display)), wake_read_(wake_read), wake_write_(wake_write) {
    Display* d = display_.get();
    window_ = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(d, window_, PropertyChangeMask);
    clipboard_ = selection == X11Selection::Primary ? XA_PRIMARY : atom("CLIPBOARD");
    targets_ = atom("TARGETS");
    timestamp_ = atom("TIMESTAMP");
    utf8_ = atom("UTF8_STRING");
    text_plain_ = atom("text/plain;charset=utf-8");
    text_ = atom("TEXT");
    incr_ = atom("INCR");
    manager_ = atom("CLIPBOARD_MANAGER");
    save_targets_ = atom("SAVE_TARGETS");
    transfer_property_ = atom("VELLORAN_SELECTION");
    stamp_property_ = atom("VELLORAN_TIMESTAMP");
    // Larger answers go in pieces; the plain request limit, as every requestor supports it.
    incr_threshold_ = static_cast<std::size_t>(XMaxRequestSize(d)) * 4 - 1024;
    client_id_mask_ = xcb_get_setup(XGetXCBConnection(d))->resource_id_mask;
    XFlush(d);
    thread_ = std::thread([this] { loop(); });
  }

  Atom atom(const char* name) { return XInternAtom(display_.get(), name, False); }
  XID client_of(Window window) const { return window & ~client_id_mask_; }

  void post(std::function<void(Owner&)> job) {
    {
      std::lock_guard lock(jobs_mutex_);
      jobs_.push_back(std::move(job));
    }
    char byte = 1;
    (void)!::write(wake_write_.get(), &byte, 1);
  }

  void loop() {
    while (!quit_) {
      run_jobs();
      if (quit_) break;
      handle_pending_events();
      drop_stalled_transfers();
      pollfd waits[2] = {{ConnectionNumber(display_.get()), POLLIN, 0}, {wake_read_.get(), POLLIN, 0}};
      if (XPending(display_.get()) == 0) poll(waits, 2, 1000);
      char buffer[64];
      while (::read(wake_read_.get(), buffer, sizeof buffer) > 0) {
      }
    }
  }

  void run_jobs() {
    for (;;) {
      std::function<void(Owner&)> job;
      {
        std::lock_guard lock(jobs_mutex_);
        if (jobs_.empty()) return;
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      job(*this);
    }
  }

  void handle_pending_events() {
    while (XPending(display_.get()) > 0) {
      XEvent event;
      XNextEvent(display_.get(), &event);
      handle(event);
    }
  }

  // Handles every other event until one matches; false when none came before the deadline.
  bool wait_for(const std::function<bool(const XEvent&)>& matches, XEvent& found, Clock::time_point deadline) {
    Display* d = display_.get();
    XFlush(d);
    for (;;) {
      while (XPending(d) > 0) {
        XNextEvent(d, &found);
        if (matches(found)) return true;
        handle(found);
      }
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return false;
      pollfd wait{ConnectionNumber(d), POLLIN, 0};
      poll(&wait, 1, static_cast<int>(left) + 1);
    }
  }

  void handle(const XEvent& event) {
    if (event.type == SelectionRequest) {
      serve(event.xselectionrequest);
    } else if (event.type == SelectionClear && event.xselectionclear.selection == clipboard_) {
      owned_.reset();
    } else if (event.type == PropertyNotify && event.xproperty.state == PropertyDelete) {
      continue_transfer(event.xproperty.window, event.xproperty.atom);
    }
  }

  void serve(const XSelectionRequestEvent& request);
  bool put_text(Window requestor, Atom property, Atom type, std::string data);
  void continue_transfer(Window requestor, Atom property);
  void drop_stalled_transfers();
  std::optional<Time> server_time();
  Expected<std::string, ClipboardFailure> convert(Atom target);
  Expected<std::string, ClipboardFailure> receive_in_pieces(Clock::time_point deadline);
  struct Answer {
    Atom type = None;
    int format = 0;
    // The 8-bit data; empty for other formats.
    std::string bytes;
  };
  // Reads and deletes the property the answers arrive in.
  std::optional<Answer> take_answer();
  void hand_to_manager();

  DisplayPtr display_;
  support::FileDescriptor wake_read_, wake_write_;
  Window window_ = 0;
  Atom clipboard_, targets_, timestamp_, utf8_, text_plain_, text_, incr_, manager_, save_targets_;
  Atom transfer_property_, stamp_property_;
  std::size_t incr_threshold_ = 0;
  // The bits of a resource id that a client chooses; the others say which client it is.
  XID client_id_mask_ = 0;
  // Our text while we hold the selection, and since when; the programs that took it since.
  std::optional<std::shared_ptr<const std::string>> owned_;
  Time owned_since_ = CurrentTime;
  std::vector<XID> takers_;
  std::vector<Transfer> transfers_;
  std::mutex jobs_mutex_;
  std::deque<std::function<void(Owner&)>> jobs_;
  bool quit_ = false;
  std::thread thread_;
};

std::optional<Time> X11Clipboard::Owner::server_time() {
  // An empty append to our own property: the server stamps the notice with its time.
  XChangeProperty(display_.get(), window_, stamp_property_, XA_STRING, 8, PropModeAppend, nullptr, 0);
  XEvent event;
  auto is_stamp = [&](const XEvent& e) {
    return e.type == PropertyNotify && e.xproperty.window == window_ && e.xproperty.atom == stamp_property_;
  };
  if (!wait_for(is_stamp, event, Clock::now() + kAnswerLimit)) return std::nullopt;
  return event.xproperty.time;
}

Expected<void, ClipboardFailure> X11Clipboard::Owner::write(std::string_view text) {
  if (!support::is_valid_utf8(text)) return std::unexpected(failure(ClipboardFailure::Kind::ConversionFailed));
  auto time = server_time();
  if (!time) return std::unexpected(failure(ClipboardFailure::Kind::Other, "the display did not answer"));
  XSetSelectionOwner(display_.get(), clipboard_, window_, *time);
  if (XGetSelectionOwner(display_.get(), clipboard_) != window_)
    return std::unexpected(failure(ClipboardFailure::Kind::Other, std::string(kRefusedWriteDescription)));
  owned_ = std::make_shared<const std::string>(text);
  owned_since_ = *time;
  takers_.clear();
  return {};
}

void X11Clipboard::Owner::serve(const XSelectionRequestEvent& request) {
  Display* d = display_.get();
  XSelectionEvent reply{};
  reply.type = SelectionNotify;
  reply.display = d;
  reply.requestor = request.requestor;
  reply.selection = request.selection;
  reply.target = request.target;
  reply.time = request.time;
  reply.property = None;
  // Very old requestors name no property: the target stands for it.
  const Atom property = request.property == None ? request.target : request.property;
  const bool ours = owned_ && request.selection == clipboard_ && request.owner == window_ &&
                    (request.time == CurrentTime || request.time >= owned_since_);
  if (ours) {
    const std::string& text = **owned_;
    if (request.target == targets_) {
      Atom targets[] = {targets_, timestamp_, utf8_, text_plain_, text_, XA_STRING};
      XChangeProperty(d, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<unsigned char*>(targets), std::size(targets));
      reply.property = property;
    } else if (request.target == timestamp_) {
      long stamp = static_cast<long>(owned_since_);
      XChangeProperty(d, request.requestor, property, XA_INTEGER, 32, PropModeReplace,
                      reinterpret_cast<unsigned char*>(&stamp), 1);
      reply.property = property;
    } else if (request.target == utf8_ || request.target == text_plain_ || request.target == text_) {
      const Atom type = request.target == text_plain_ ? text_plain_ : utf8_;
      if (put_text(request.requestor, property, type, text)) reply.property = property;
    } else if (request.target == XA_STRING) {
      // Latin-1 only: a text with other characters is refused in this form.
      if (auto latin1 = utf8_to_latin1(text); latin1 && put_text(request.requestor, property, XA_STRING, *latin1))
        reply.property = property;
    }
    const bool text_given = reply.property != None && request.target != targets_ && request.target != timestamp_;
    if (text_given && !taken_by_client_of(request.requestor)) takers_.push_back(client_of(request.requestor));
  }
  XEvent event{};
  event.xselection = reply;
  XSendEvent(d, request.requestor, False, NoEventMask, &event);
  XFlush(d);
}

bool X11Clipboard::Owner::put_text(Window requestor, Atom property, Atom type, std::string data) {
  Display* d = display_.get();
  if (data.size() <= incr_threshold_) {
    XChangeProperty(d, requestor, property, type, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
    return true;
  }
  // In pieces: each one follows when the requestor has deleted the one before.
  XSelectInput(d, requestor, PropertyChangeMask);
  long size = static_cast<long>(data.size());
  XChangeProperty(d, requestor, property, incr_, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&size), 1);
  transfers_.push_back({requestor, property, type, std::make_shared<const std::string>(std::move(data)), 0, Clock::now()});
  return true;
}

void X11Clipboard::Owner::continue_transfer(Window requestor, Atom property) {
  auto it = std::ranges::find_if(transfers_, [&](const Transfer& t) { return t.requestor == requestor && t.property == property; });
  if (it == transfers_.end()) return;
  Display* d = display_.get();
  const std::size_t piece = std::min(incr_threshold_, it->data->size() - it->offset);
  XChangeProperty(d, requestor, property, it->type, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(it->data->data() + it->offset), static_cast<int>(piece));
  XFlush(d);
  if (piece == 0) {  // the empty piece ends the transfer
    XSelectInput(d, requestor, NoEventMask);
    transfers_.erase(it);
    return;
  }
  it->offset += piece;
  it->last_activity = Clock::now();
}

void X11Clipboard::Owner::drop_stalled_transfers() {
  const auto now = Clock::now();
  std::erase_if(transfers_, [&](const Transfer& t) { return now - t.last_activity > kStalledTransfer; });
}

Expected<std::string, ClipboardFailure> X11Clipboard::Owner::read() {
  // A SelectionClear may be on its way: our copy counts only while the server says it is ours.
  if (owned_ && XGetSelectionOwner(display_.get(), clipboard_) != window_) owned_.reset();
  if (owned_) return **owned_;
  if (XGetSelectionOwner(display_.get(), clipboard_) == None)
    return std::unexpected(failure(ClipboardFailure::Kind::NoText));
  auto text = convert(utf8_);
  if (!text && text.error().kind == ClipboardFailure::Kind::NoText) text = convert(XA_STRING);
  return text;
}

std::optional<X11Clipboard::Owner::Answer> X11Clipboard::Owner::take_answer() {
  Answer answer;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display_.get(), window_, transfer_property_, 0, 0x7FFFFFFF / 4, True, AnyPropertyType,
                         &answer.type, &answer.format, &count, &after, &data) != Success)
    return std::nullopt;
  if (data && answer.format == 8) answer.bytes.assign(reinterpret_cast<char*>(data), count);
  if (data) XFree(data);
  return answer;
}

Expected<std::string, ClipboardFailure> X11Clipboard::Owner::convert(Atom target) {
  Display* d = display_.get();
  XDeleteProperty(d, window_, transfer_property_);
  XConvertSelection(d, clipboard_, target, transfer_property_, window_, CurrentTime);
  const auto deadline = Clock::now() + kAnswerLimit;
  XEvent event;
  auto is_answer = [&](const XEvent& e) {
    return e.type == SelectionNotify && e.xselection.requestor == window_ && e.xselection.selection == clipboard_;
  };
  if (!wait_for(is_answer, event, deadline)) return std::unexpected(failure(ClipboardFailure::Kind::HeldByAnotherParty));
  if (event.xselection.property == None) return std::unexpected(failure(ClipboardFailure::Kind::NoText));

  auto answer = take_answer();
  if (!answer) return std::unexpected(failure(ClipboardFailure::Kind::NoText));
  std::string bytes = std::move(answer->bytes);
  const int format = answer->format;
  if (answer->type == incr_) {
    auto pieces = receive_in_pieces(deadline + kStalledTransfer);
    if (!pieces) return pieces;
    bytes = std::move(*pieces);
  } else if (format != 8) {
    return std::unexpected(failure(ClipboardFailure::Kind::NoText));
  }
  if (target == XA_STRING) return latin1_to_utf8(bytes);
  if (!support::is_valid_utf8(bytes)) return std::unexpected(failure(ClipboardFailure::Kind::ConversionFailed));
  return bytes;
}

Expected<std::string, ClipboardFailure> X11Clipboard::Owner::receive_in_pieces(Clock::time_point deadline) {
  Display* d = display_.get();
  std::string bytes;
  for (;;) {
    XEvent event;
    auto is_piece = [&](const XEvent& e) {
      return e.type == PropertyNotify && e.xproperty.window == window_ && e.xproperty.atom == transfer_property_ &&
             e.xproperty.state == PropertyNewValue;
    };
    if (!wait_for(is_piece, event, deadline)) return std::unexpected(failure(ClipboardFailure::Kind::HeldByAnotherParty));
    auto piece = take_answer();
    if (!piece) return std::unexpected(failure(ClipboardFailure::Kind::NoText));
    XFlush(d);
    if (piece->bytes.empty()) return bytes;
    bytes += piece->bytes;
  }
}

void X11Clipboard::Owner::hand_to_manager() {
  Display* d = display_.get();
  // Managers keep the clipboard only; a selection is gone with whoever made it.
  if (!owned_ || clipboard_ == XA_PRIMARY || XGetSelectionOwner(d, manager_) == None) return;
  XConvertSelection(d, manager_, save_targets_, transfer_property_, window_, CurrentTime);
  XEvent event;
  // The manager asks for our text meanwhile; wait_for serves it.
  auto is_saved = [&](const XEvent& e) { return e.type == SelectionNotify && e.xselection.selection == manager_; };
  if (!wait_for(is_saved, event, Clock::now() + kManagerLimit))
    log::debug(kTarget, "The clipboard manager did not take the clipboard text");
}

X11Clipboard::X11Clipboard(std::string display_name, X11Selection selection)
    : display_name_(std::move(display_name)), selection_(selection) {}

X11Clipboard::~X11Clipboard() = default;

Expected<void, ClipboardFailure> X11Clipboard::on_owner_thread(const std::function<void(Owner&)>& work) {
  std::lock_guard lock(mutex_);
  if (!owner_) {
    auto started = Owner::start(display_name_, selection_);
    if (!started) return std::unexpected(failure(ClipboardFailure::Kind::NotSupported, started.error()));
    owner_ = std::move(*started);
  }
  owner_->run(work);
  return {};
}

Expected<std::string, ClipboardFailure> X11Clipboard::read_text() {
  Expected<std::string, ClipboardFailure> text;
  if (auto ran = on_owner_thread([&](Owner& owner) { text = owner.read(); }); !ran) return forward_error(ran);
  return text;
}

std::optional<bool> X11Clipboard::taken_by_owner_of(std::uint64_t window) {
  std::optional<bool> taken;
  if (!on_owner_thread([&](Owner& owner) { taken = owner.taken_by_client_of(static_cast<Window>(window)); }))
    return std::nullopt;
  return taken;
}

Expected<void, ClipboardFailure> X11Clipboard::write_text(std::string_view text) {
  Expected<void, ClipboardFailure> written;
  if (auto ran = on_owner_thread([&](Owner& owner) { written = owner.write(text); }); !ran)
    return forward_error(ran);
  return written;
}

}  // namespace velloran::os::linux_os
