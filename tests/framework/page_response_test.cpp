#include "framework/page_response.h"

#include <gtest/gtest.h>

#include <set>

#include "app_context/generate_context.h"

namespace velloran::framework {
namespace {

TEST(PagePolicyTest, HashesJoinScriptSourcesAndTheNonceStyleSources) {
  const std::vector<std::string_view> hashes = {"'sha256-a='", "'sha256-b='"};
  const std::vector<std::tuple<std::string_view, std::span<const std::string_view>, std::string_view>> cases = {
      {"default-src 'self'; script-src 'self' 'unsafe-inline'", hashes,
       "default-src 'self'; script-src 'self' 'unsafe-inline' 'sha256-a=' 'sha256-b='; style-src 'self' 'nonce-N1'"},
      {"default-src 'self'; style-src 'self'; ", {},
       "default-src 'self'; style-src 'self' 'nonce-N1'; script-src 'self'"},
      {"", hashes, "script-src 'self' 'sha256-a=' 'sha256-b='; style-src 'self' 'nonce-N1'"},
  };
  for (const auto& [configured, given, expected] : cases) {
    EXPECT_EQ(content_security_policy(configured, given, "N1"), expected) << configured;
  }
}

TEST(PagePolicyTest, EveryResponseGetsAFreshNonceInPolicyAndPage) {
  AppContext context = app_context::generate_context();
  std::set<std::string> nonces;
  for (int i = 0; i < 3; ++i) {
    std::string nonce = fresh_style_nonce();
    EXPECT_EQ(nonce.size(), 24u);
    nonces.insert(nonce);
    auto response = serve_page(context, "/overlay.html", nonce);
    EXPECT_EQ(response.status, 200);
    EXPECT_NE(response.body.find("nonce=\"" + nonce + "\""), std::string::npos);
    EXPECT_EQ(response.body.find(kStyleNoncePlaceholder), std::string::npos);
    EXPECT_NE(response.content_security_policy.find("style-src 'self' 'nonce-" + nonce + "'"), std::string::npos);
  }
  EXPECT_EQ(nonces.size(), 3u);
}

TEST(PagePolicyTest, UnknownPathsAreNotFoundButStillCarryThePolicy) {
  AppContext context = app_context::generate_context();
  auto settings = serve_page(context, "/?tab=history", "n");
  EXPECT_EQ(settings.status, 200);
  EXPECT_NE(settings.body.find("Velloran Settings"), std::string::npos);
  auto missing = serve_page(context, "/nothing.js", "n");
  EXPECT_EQ(missing.status, 404);
  EXPECT_FALSE(missing.content_security_policy.empty());
}

}  // namespace
}  // namespace velloran::framework
