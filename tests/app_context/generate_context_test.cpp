#include "app_context/generate_context.h"

#include <gtest/gtest.h>

#include "app_context/grants.h"
#include "permission_grants_access.h"

namespace velloran::tests {
namespace {

TEST(GenerateContext, DeclaresOnlyTheHiddenOverlayThatNeverTakesTheFocus) {
  const auto context = app_context::generate_context();
  ASSERT_EQ(context.config.windows.size(), 1u);
  const auto& overlay = context.config.windows.front();
  EXPECT_EQ(overlay.label, "overlay");
  EXPECT_EQ(overlay.url, "overlay.html");
  EXPECT_EQ(overlay.title, "Overlay");
  EXPECT_EQ(overlay.inner_size.width, 80);
  EXPECT_EQ(overlay.inner_size.height, 36);
  EXPECT_FALSE(overlay.centered);
  EXPECT_FALSE(overlay.resizable);
  EXPECT_TRUE(overlay.maximizable && overlay.minimizable && overlay.closable);
  EXPECT_FALSE(overlay.visible);
  EXPECT_TRUE(overlay.transparent);
  EXPECT_FALSE(overlay.decorations);
  EXPECT_FALSE(overlay.shadow);
  EXPECT_TRUE(overlay.always_on_top);
  EXPECT_TRUE(overlay.skip_taskbar);
  EXPECT_FALSE(overlay.focused);
}

TEST(GenerateContext, IdentityPackageAndPolicy) {
  const auto context = app_context::generate_context();
  EXPECT_EQ(context.config.product_name, "Velloran");
  EXPECT_EQ(context.config.identifier, "com.marvolen.app");
  EXPECT_EQ(context.config.content_security_policy,
            "default-src 'self'; frame-src 'none'; object-src 'none'; base-uri 'none'; script-src 'self' 'unsafe-inline'");
  EXPECT_TRUE(context.config.global_script_interface);
  EXPECT_EQ(context.config.frontend_dist, "../src-ui/dist");
  EXPECT_EQ(context.config.updater.endpoints,
            framework::updater::updater_config_from_build_settings().endpoints);
  ASSERT_EQ(context.config.updater.endpoints.size(), 1u);
  EXPECT_TRUE(context.config.updater.endpoints[0].ends_with("/api/updates/{{target}}/{{arch}}/{{current_version}}"));
  EXPECT_EQ(context.package_info.version, (framework::SemanticVersion{1, 0, 15}));
  EXPECT_EQ(context.package_info.version.to_string(), context.config.version);
  EXPECT_EQ(context.package_info.description, "Velloran - Voice Transcription Tool");
  EXPECT_EQ(context.package_info.package_name, "velloran");
  EXPECT_EQ(context.default_window_icon.width, 32u);
  EXPECT_EQ(context.default_window_icon.height, 32u);
  EXPECT_EQ(context.default_window_icon.rgba.size(), 4096u);
  EXPECT_EQ(fixtures::PermissionGrantsAccess::command_count(context.grants),
            fixtures::PermissionGrantsAccess::command_count(app_context::permission_grants()));
  for (const auto* page : {"/index.html", "/onboarding.html", "/overlay.html", "/tooltip.html"}) {
    EXPECT_TRUE(context.assets.contains(page)) << page;
  }
}

}  // namespace
}  // namespace velloran::tests
