#pragma once
// GET over HTTPS with libcurl. Only https is spoken, for the request and for every redirect;
// server certificates are verified; the body reaches the caller chunk by chunk and is never
// held whole here.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "support/expected.h"

namespace velloran::net {

// A transfer that receives nothing for this long ends as a timeout, long before the overall
// limit of a large body.
inline constexpr std::chrono::milliseconds kStallLimit{std::chrono::seconds(30)};

// A transfer that averages less than bytes_per_second over a whole window ends as a timeout: a
// server that sends a byte now and then never trips the stall limit, yet would hold a large body
// for its whole overall limit. A body that is over within one window is never judged.
struct LowSpeedLimit {
  std::uint64_t bytes_per_second = 1024;
  std::chrono::milliseconds window{std::chrono::seconds(60)};
};

struct HttpsClientOptions {
  std::chrono::milliseconds connect_timeout{std::chrono::seconds(20)};
  // Covers the whole request, reading the body included.
  std::chrono::milliseconds overall_timeout{std::chrono::seconds(60)};
  // Certificates to trust instead of the system store; only tests set it.
  std::optional<std::filesystem::path> ca_file;
  std::chrono::milliseconds stall_limit{kStallLimit};
  LowSpeedLimit low_speed{};
};

enum class HttpsErrorKind {
  // Connection, TLS, timeout, refused protocol, too many redirects: libcurl's own text.
  Transport,
  // The final response's status lies in 400 to 599.
  Status,
  // The connection ended before the announced length (or inside a chunk).
  CutOff,
  // The caller's head or chunk handler stopped the transfer.
  Handler,
};

struct HttpsError {
  HttpsErrorKind kind;
  std::string message;
  // The final response's status when one was received.
  std::optional<long> status;
};

// The final response after redirects.
struct ResponseHead {
  long status = 0;
  // Content-Length, when the response announced one.
  std::optional<std::uint64_t> content_length;
  std::string effective_url;
};

struct ResponseHandler {
  // Called once, before the first chunk (or at the end for an empty body). An error stops the
  // transfer and is returned as a Handler failure.
  std::function<Expected<void, std::string>(const ResponseHead&)> on_head;
  std::function<Expected<void, std::string>(std::span<const std::byte>)> on_chunk;
};

class HttpsClient {
 public:
  explicit HttpsClient(HttpsClientOptions options);

  // A status of 400 to 599 is an error; the body of such a response is not handed on.
  Expected<ResponseHead, HttpsError> get(const std::string& url, const ResponseHandler& handler) const;

  const HttpsClientOptions& options() const { return options_; }

 private:
  HttpsClientOptions options_;
};

}  // namespace velloran::net
