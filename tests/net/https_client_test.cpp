#include "net/https_client.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "https_server.h"
#include "support/expected.h"
#include "support/file_descriptor.h"

namespace velloran::net {
namespace {

using fixtures::HttpsResponse;
using fixtures::HttpsServer;
using namespace std::chrono_literals;

struct Fetched {
  Expected<ResponseHead, HttpsError> result;
  std::string body;
  int heads = 0;
  int chunks = 0;
  size_t largest_chunk = 0;
};

Fetched fetch(const HttpsClient& client, const std::string& url) {
  Fetched fetched{std::unexpected(HttpsError{}), {}, 0, 0, 0};
  ResponseHandler handler;
  handler.on_head = [&](const ResponseHead&) -> Expected<void, std::string> {
    ++fetched.heads;
    return {};
  };
  handler.on_chunk = [&](std::span<const std::byte> chunk) -> Expected<void, std::string> {
    // A chunk before the head would let a caller write a body it has not checked.
    EXPECT_EQ(fetched.heads, 1);
    ++fetched.chunks;
    fetched.largest_chunk = std::max(fetched.largest_chunk, chunk.size());
    fetched.body.append(reinterpret_cast<const char*>(chunk.data()), chunk.size());
    return {};
  };
  fetched.result = client.get(url, handler);
  return fetched;
}

HttpsClientOptions trusting(const HttpsServer& server, std::chrono::milliseconds overall = 30s) {
  return HttpsClientOptions{10s, overall, server.ca_file()};
}

HttpsResponse without_length(HttpsResponse response) {
  response.announce_length = false;
  return response;
}

HttpsResponse cut(HttpsResponse response, std::uint64_t after) {
  response.cut_after = after;
  return response;
}

struct ResponseCase {
  std::string name;
  HttpsResponse response;
  // Success: the status, announced length and body the caller sees.
  std::optional<HttpsErrorKind> failure;
  long status;
  std::optional<std::uint64_t> content_length;
  std::string body;
};

std::vector<ResponseCase> response_cases() {
  const std::string large = HttpsServer::generated_bytes(0, 1'000'000);
  return {
      {"announced_length", HttpsResponse::generated(1'000'000), {}, 200, 1'000'000, large},
      {"no_length", without_length(HttpsResponse::generated(1'000'000)), {}, 200, {}, large},
      {"empty_success", HttpsResponse::text(200, ""), {}, 200, 0, ""},
      {"no_content", HttpsResponse::text(204, ""), {}, 204, 0, ""},
      {"not_modified_is_no_error", HttpsResponse::text(304, ""), {}, 304, 0, ""},
      {"status_399_is_no_error", HttpsResponse::text(399, "x"), {}, 399, 1, "x"},
      {"status_600_is_no_error", HttpsResponse::text(600, "x"), {}, 600, 1, "x"},
      {"status_400", HttpsResponse::text(400, "bad"), HttpsErrorKind::Status, 400, {}, ""},
      {"status_404_with_body", HttpsResponse::text(404, "missing"), HttpsErrorKind::Status, 404, {}, ""},
      {"status_503_empty", HttpsResponse::text(503, ""), HttpsErrorKind::Status, 503, {}, ""},
      {"status_599", HttpsResponse::text(599, "x"), HttpsErrorKind::Status, 599, {}, ""},
      {"error_status_cut_before_body", cut(HttpsResponse::text(500, "body"), 0), HttpsErrorKind::Status, 500, {}, ""},
      {"cut_with_length", cut(HttpsResponse::generated(500'000), 200'000), HttpsErrorKind::CutOff, 200, {}, ""},
      {"cut_before_any_byte", cut(HttpsResponse::generated(1000), 0), HttpsErrorKind::CutOff, 200, {}, ""},
      // Without a length only the connection's end marks the body's end, and a dropped
      // connection looks the same: callers must check what they received themselves.
      {"cut_without_length_looks_complete", cut(without_length(HttpsResponse::generated(500'000)), 200'000), {}, 200,
       {}, HttpsServer::generated_bytes(0, 200'000)},
  };
}

class ResponseTest : public testing::TestWithParam<ResponseCase> {};

TEST_P(ResponseTest, CallerSeesWhatTheServerSent) {
  const ResponseCase& row = GetParam();
  HttpsServer server;
  server.respond("/file", row.response);
  const Fetched fetched = fetch(HttpsClient(trusting(server)), server.url("/file"));

  if (row.failure) {
    ASSERT_FALSE(fetched.result);
    EXPECT_EQ(fetched.result.error().kind, *row.failure) << fetched.result.error().message;
    EXPECT_EQ(fetched.result.error().status, row.status);
    if (row.failure == HttpsErrorKind::Status) {
      EXPECT_EQ(fetched.result.error().message, "http status " + std::to_string(row.status));
      // An error page is never handed on as if it were the file.
      EXPECT_EQ(fetched.chunks, 0);
      EXPECT_EQ(fetched.heads, 0);
    }
    return;
  }
  ASSERT_TRUE(fetched.result) << fetched.result.error().message;
  EXPECT_EQ(fetched.result->status, row.status);
  EXPECT_EQ(fetched.result->content_length, row.content_length);
  EXPECT_EQ(fetched.heads, 1);
  EXPECT_EQ(fetched.body.size(), row.body.size());
  EXPECT_TRUE(fetched.body == row.body);
  if (row.body.size() > 100'000) {
    EXPECT_GT(fetched.chunks, 1);
    EXPECT_LT(fetched.largest_chunk, row.body.size() / 4);
  }
}

INSTANTIATE_TEST_SUITE_P(Responses, ResponseTest, testing::ValuesIn(response_cases()),
                         [](const auto& info) { return info.param.name; });

TEST(HttpsClientTest, SendsOneGetWithOnlyTheDefaultHeaders) {
  HttpsServer server;
  server.respond("/a?b=c", HttpsResponse::text(200, "ok"));
  ASSERT_TRUE(fetch(HttpsClient(trusting(server)), server.url("/a?b=c")).result);
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].target, "/a?b=c");
  for (const auto& [name, value] : requests[0].headers) {
    EXPECT_TRUE(name == "Host" || name == "Accept") << name << ": " << value;
  }
}

// A chain of redirects /hop0 -> /hop1 -> ... -> /hop{hops}, which answers.
void serve_redirect_chain(HttpsServer& server, int hops) {
  for (int hop = 0; hop < hops; ++hop) {
    server.respond("/hop" + std::to_string(hop),
                   HttpsResponse::redirect(server.url("/hop" + std::to_string(hop + 1)), hop % 2 ? 301 : 302));
  }
  server.respond("/hop" + std::to_string(hops), HttpsResponse::text(200, "arrived"));
}

TEST(HttpsClientTest, FollowsTenRedirectsAndNoMore) {
  for (const int hops : {1, 10}) {
    HttpsServer server;
    serve_redirect_chain(server, hops);
    const Fetched fetched = fetch(HttpsClient(trusting(server)), server.url("/hop0"));
    ASSERT_TRUE(fetched.result) << hops << ": " << fetched.result.error().message;
    EXPECT_EQ(fetched.body, "arrived");
    EXPECT_EQ(fetched.result->effective_url, server.url("/hop" + std::to_string(hops)));
    EXPECT_EQ(server.requests().size(), static_cast<size_t>(hops + 1));
  }
  HttpsServer server;
  serve_redirect_chain(server, 11);
  const Fetched fetched = fetch(HttpsClient(trusting(server)), server.url("/hop0"));
  ASSERT_FALSE(fetched.result);
  EXPECT_EQ(fetched.result.error().kind, HttpsErrorKind::Transport);
  EXPECT_EQ(fetched.chunks, 0);
  EXPECT_EQ(server.requests().size(), 11u);
}

TEST(HttpsClientTest, RefusesEveryOtherProtocolForTheRequestAndForRedirects) {
  HttpsServer server;
  const std::string plain = "http://127.0.0.1:" + std::to_string(server.port()) + "/plain";
  server.respond("/to-plain", HttpsResponse::redirect(plain));
  server.respond("/to-file", HttpsResponse::redirect("file:///etc/passwd"));
  server.respond("/plain", HttpsResponse::text(200, "secret"));
  const HttpsClient client(trusting(server));

  for (const std::string& url : {plain, std::string("file:///etc/passwd"), std::string("ftp://127.0.0.1/x")}) {
    const Fetched fetched = fetch(client, url);
    ASSERT_FALSE(fetched.result) << url;
    EXPECT_EQ(fetched.result.error().kind, HttpsErrorKind::Transport) << url;
    EXPECT_EQ(fetched.chunks, 0) << url;
  }
  EXPECT_TRUE(server.requests().empty());

  for (const std::string target : {"/to-plain", "/to-file"}) {
    const Fetched fetched = fetch(client, server.url(target));
    ASSERT_FALSE(fetched.result) << target;
    EXPECT_EQ(fetched.result.error().kind, HttpsErrorKind::Transport) << target;
    EXPECT_EQ(fetched.body, "") << target;
  }
  EXPECT_EQ(server.requests().size(), 2u);
}

TEST(HttpsClientTest, VerifiesTheServerAgainstTheSystemStoreUnlessTestsNameAFile) {
  HttpsServer server;
  server.respond("/", HttpsResponse::text(200, "ok"));
  const Fetched fetched = fetch(HttpsClient(HttpsClientOptions{10s, 30s, std::nullopt}), server.url("/"));
  ASSERT_FALSE(fetched.result);
  EXPECT_EQ(fetched.result.error().kind, HttpsErrorKind::Transport);
  EXPECT_TRUE(server.requests().empty());

  // Another server's certificate is no better.
  HttpsServer other;
  const Fetched wrong = fetch(HttpsClient(trusting(other)), server.url("/"));
  ASSERT_FALSE(wrong.result);
  EXPECT_TRUE(server.requests().empty());
}

TEST(HttpsClientTest, OverallTimeoutEndsAStalledResponse) {
  HttpsServer server;
  HttpsResponse stalled;
  stalled.stall = true;
  server.respond("/slow", stalled);
  const Fetched fetched = fetch(HttpsClient(trusting(server, 300ms)), server.url("/slow"));
  ASSERT_FALSE(fetched.result);
  EXPECT_EQ(fetched.result.error().kind, HttpsErrorKind::Transport);
  EXPECT_NE(fetched.result.error().message.find("timed out"), std::string::npos) << fetched.result.error().message;
}

// Quiet before the head or in the middle of the body: the stall limit ends it, not the overall one.
TEST(HttpsClientTest, AServerThatGoesQuietEndsTheTransferAfterTheStallLimit) {
  HttpsServer server;
  HttpsResponse before_head;
  before_head.stall = true;
  HttpsResponse mid_body = HttpsResponse::generated(1'000'000);
  mid_body.stall_after = 100'000;
  server.respond("/head", before_head);
  server.respond("/body", mid_body);
  for (const std::string target : {"/head", "/body"}) {
    HttpsClientOptions options = trusting(server, 600s);
    options.stall_limit = 500ms;
    const Fetched fetched = fetch(HttpsClient(options), server.url(target));
    ASSERT_FALSE(fetched.result) << target;
    EXPECT_EQ(fetched.result.error().kind, HttpsErrorKind::Transport) << target;
    EXPECT_EQ(fetched.result.error().message.rfind("no data received for 500 ms", 0), 0u) << fetched.result.error().message;
  }
}

// A byte now and then keeps the stall limit away; the floor on the rate still ends the transfer.
TEST(HttpsClientTest, ATrickleBelowTheLowSpeedLimitEndsTheTransfer) {
  HttpsServer server;
  HttpsResponse trickle = HttpsResponse::generated(40);
  trickle.chunk_size = 1;
  trickle.pause = 100ms;
  server.respond("/trickle", trickle);
  HttpsClientOptions options = trusting(server, 600s);
  options.low_speed = LowSpeedLimit{1000, 1s};
  const Fetched fetched = fetch(HttpsClient(options), server.url("/trickle"));
  ASSERT_FALSE(fetched.result);
  EXPECT_EQ(fetched.result.error().kind, HttpsErrorKind::Transport);
  EXPECT_EQ(fetched.result.error().message.rfind("less than 1000 bytes per second over 1000 ms", 0), 0u)
      << fetched.result.error().message;
  EXPECT_FALSE(fetched.body.empty()) << "the trickle never began";
}

TEST(HttpsClientTest, ConnectTimeoutCoversAPeerThatNeverShakesHands) {
  // Listens, so the kernel completes the TCP handshake, but never speaks TLS.
  support::FileDescriptor socket_fd(::socket(AF_INET, SOCK_STREAM, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof(address);
  ASSERT_EQ(::bind(socket_fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  ASSERT_EQ(::listen(socket_fd.get(), 4), 0);
  ASSERT_EQ(::getsockname(socket_fd.get(), reinterpret_cast<sockaddr*>(&address), &size), 0);

  HttpsClientOptions options{200ms, 600s, std::nullopt};
  const Fetched fetched = fetch(HttpsClient(options), "https://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/");
  ASSERT_FALSE(fetched.result);
  EXPECT_EQ(fetched.result.error().kind, HttpsErrorKind::Transport);
  EXPECT_NE(fetched.result.error().message.find("timeout"), std::string::npos) << fetched.result.error().message;
}

TEST(HttpsClientTest, AClosedPortIsATransportFailure) {
  int port = 0;
  {
    HttpsServer gone;
    port = gone.port();
  }
  const Fetched fetched = fetch(HttpsClient({10s, 30s, std::nullopt}), "https://127.0.0.1:" + std::to_string(port) + "/");
  ASSERT_FALSE(fetched.result);
  EXPECT_EQ(fetched.result.error().kind, HttpsErrorKind::Transport);
  EXPECT_FALSE(fetched.result.error().message.empty());
}

TEST(HttpsClientTest, AHandlerErrorStopsTheTransferWithItsText) {
  HttpsServer server;
  server.respond("/big", HttpsResponse::generated(4'000'000));
  const HttpsClient client(trusting(server));

  int chunks = 0;
  ResponseHandler refuse_head{[](const ResponseHead& head) -> Expected<void, std::string> {
                                if (head.content_length == 4'000'000u) return std::unexpected("too large");
                                return {};
                              },
                              [&](std::span<const std::byte>) -> Expected<void, std::string> {
                                ++chunks;
                                return {};
                              }};
  auto refused = client.get(server.url("/big"), refuse_head);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, HttpsErrorKind::Handler);
  EXPECT_EQ(refused.error().message, "too large");
  EXPECT_EQ(chunks, 0);

  ResponseHandler refuse_second_chunk{{}, [&](std::span<const std::byte>) -> Expected<void, std::string> {
                                        if (++chunks == 2) return std::unexpected("disk full");
                                        return {};
                                      }};
  auto stopped = client.get(server.url("/big"), refuse_second_chunk);
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error().kind, HttpsErrorKind::Handler);
  EXPECT_EQ(stopped.error().message, "disk full");
  EXPECT_EQ(chunks, 2);

  // An empty body still passes the head through the handler.
  server.respond("/empty", HttpsResponse::text(200, ""));
  ResponseHandler refuse_all{[](const ResponseHead&) -> Expected<void, std::string> {
                               return std::unexpected("no");
                             },
                             {}};
  auto empty = client.get(server.url("/empty"), refuse_all);
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().kind, HttpsErrorKind::Handler);
}

}  // namespace
}  // namespace velloran::net
