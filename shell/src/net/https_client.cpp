#include "net/https_client.h"

#include <curl/curl.h>
#include <fmt/format.h>

#include <chrono>
#include <memory>
#include <mutex>

namespace velloran::net {
namespace {

void initialise_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct EasyHandleDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using EasyHandle = std::unique_ptr<CURL, EasyHandleDeleter>;

bool is_error_status(long status) { return status >= 400 && status <= 599; }

ResponseHead read_head(CURL* handle) {
  ResponseHead head;
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &head.status);
  curl_off_t length = -1;
  if (curl_easy_getinfo(handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length >= 0) {
    head.content_length = static_cast<std::uint64_t>(length);
  }
  char* url = nullptr;
  if (curl_easy_getinfo(handle, CURLINFO_EFFECTIVE_URL, &url) == CURLE_OK && url) head.effective_url = url;
  return head;
}

// What one transfer learns while libcurl runs it.
struct Transfer {
  Transfer(CURL* easy, const ResponseHandler& on_response, std::chrono::milliseconds stall, LowSpeedLimit floor)
      : handle(easy), handler(on_response), stall_limit(stall), low_speed(floor) {}

  CURL* handle;
  const ResponseHandler& handler;
  std::chrono::milliseconds stall_limit;
  LowSpeedLimit low_speed;
  std::optional<ResponseHead> head;
  std::optional<long> refused_status;
  std::optional<std::string> handler_error;
  std::uint64_t received = 0;
  // When a byte last arrived (or the transfer began), and whether the wait for the next one
  // ended the transfer.
  std::chrono::steady_clock::time_point last_progress = std::chrono::steady_clock::now();
  curl_off_t last_received = 0;
  bool stalled = false;
  // The rate window under way: when it began and what had arrived by then.
  std::chrono::steady_clock::time_point window_start = last_progress;
  curl_off_t window_received = 0;
  bool too_slow = false;

  // A window is judged once it is over; then the next one begins.
  bool below_low_speed(curl_off_t now_received, std::chrono::steady_clock::time_point now) {
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - window_start);
    if (elapsed < low_speed.window) return false;
    // The next request of a redirect counts from zero again.
    if (now_received < window_received) window_received = 0;
    const auto arrived = static_cast<std::uint64_t>(now_received - window_received);
    if (arrived * 1000 < low_speed.bytes_per_second * static_cast<std::uint64_t>(elapsed.count())) return true;
    window_start = now;
    window_received = now_received;
    return false;
  }

  std::optional<long> head_status() const { return head ? std::optional(head->status) : std::nullopt; }

  // False when the transfer must stop.
  bool deliver_head() {
    head = read_head(handle);
    if (is_error_status(head->status)) {
      refused_status = head->status;
      return false;
    }
    if (handler.on_head) {
      if (auto delivered = handler.on_head(*head); !delivered) {
        handler_error = std::move(delivered.error());
        return false;
      }
    }
    return true;
  }
};

size_t write_body(char* data, size_t size, size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const size_t length = size * count;
  if (!transfer.head && !transfer.deliver_head()) return CURL_WRITEFUNC_ERROR;
  transfer.received += length;
  if (transfer.handler.on_chunk) {
    auto taken = transfer.handler.on_chunk(std::span<const std::byte>(reinterpret_cast<const std::byte*>(data), length));
    if (!taken) {
      transfer.handler_error = std::move(taken.error());
      return CURL_WRITEFUNC_ERROR;
    }
  }
  return length;
}

// libcurl calls it at least about once a second while it waits; nonzero ends the transfer.
int watch_progress(void* user, curl_off_t, curl_off_t received, curl_off_t, curl_off_t) {
  auto& transfer = *static_cast<Transfer*>(user);
  const auto now = std::chrono::steady_clock::now();
  if (received != transfer.last_received) {
    transfer.last_received = received;
    transfer.last_progress = now;
  } else if (now - transfer.last_progress >= transfer.stall_limit) {
    transfer.stalled = true;
    return 1;
  }
  transfer.too_slow = transfer.below_low_speed(received, now);
  return transfer.too_slow ? 1 : 0;
}

HttpsError status_error(long status) { return {HttpsErrorKind::Status, fmt::format("http status {}", status), status}; }

}  // namespace

HttpsClient::HttpsClient(HttpsClientOptions options) : options_(std::move(options)) {}

Expected<ResponseHead, HttpsError> HttpsClient::get(const std::string& url, const ResponseHandler& handler) const {
  initialise_curl_once();
  EasyHandle easy(curl_easy_init());
  if (!easy) return std::unexpected(HttpsError{HttpsErrorKind::Transport, "failed to create a transfer handle", {}});
  CURL* handle = easy.get();

  Transfer transfer(handle, handler, options_.stall_limit, options_.low_speed);
  char error_text[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error_text);
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options_.connect_timeout.count()));
  curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(options_.overall_timeout.count()));
  curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, watch_progress);
  curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &transfer);
  curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
  const std::string ca_file = options_.ca_file ? options_.ca_file->string() : std::string();
  if (options_.ca_file) {
    curl_easy_setopt(handle, CURLOPT_CAINFO, ca_file.c_str());
    curl_easy_setopt(handle, CURLOPT_CAPATH, nullptr);
  }
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, write_body);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);

  const CURLcode code = curl_easy_perform(handle);
  if (transfer.refused_status) return std::unexpected(status_error(*transfer.refused_status));
  if (transfer.handler_error) {
    return std::unexpected(HttpsError{HttpsErrorKind::Handler, std::move(*transfer.handler_error),
                                      transfer.head_status()});
  }
  if (transfer.stalled) {
    return std::unexpected(HttpsError{
        HttpsErrorKind::Transport,
        fmt::format("no data received for {} ms after {} body bytes", transfer.stall_limit.count(), transfer.received),
        transfer.head_status()});
  }
  if (transfer.too_slow) {
    return std::unexpected(HttpsError{
        HttpsErrorKind::Transport,
        fmt::format("less than {} bytes per second over {} ms after {} body bytes", options_.low_speed.bytes_per_second,
                    options_.low_speed.window.count(), transfer.received),
        transfer.head_status()});
  }
  const std::string curl_text = error_text[0] ? std::string(error_text) : std::string(curl_easy_strerror(code));
  const ResponseHead seen = transfer.head ? *transfer.head : read_head(handle);
  const std::optional<long> seen_status = seen.status != 0 ? std::optional(seen.status) : std::nullopt;
  if (code != CURLE_OK && is_error_status(seen.status)) return std::unexpected(status_error(seen.status));
  // A body that began and then broke off: an announced length not reached, a chunk left open,
  // or a TLS stream that ended without its closing message.
  if (code == CURLE_PARTIAL_FILE || (transfer.head && code == CURLE_RECV_ERROR)) {
    return std::unexpected(HttpsError{
        HttpsErrorKind::CutOff, fmt::format("response body cut off after {} bytes: {}", transfer.received, curl_text),
        seen_status});
  }
  if (code != CURLE_OK) return std::unexpected(HttpsError{HttpsErrorKind::Transport, curl_text, seen_status});
  // An empty body never reached the write callback.
  if (!transfer.head && !transfer.deliver_head()) {
    if (transfer.refused_status) return std::unexpected(status_error(*transfer.refused_status));
    return std::unexpected(HttpsError{HttpsErrorKind::Handler, std::move(*transfer.handler_error), transfer.head->status});
  }
  return *transfer.head;
}

}  // namespace velloran::net
