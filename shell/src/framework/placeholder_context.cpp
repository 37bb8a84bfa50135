#include "framework/placeholder_context.h"

#include <brotli/encode.h>

#include <array>
#include <stdexcept>

#include "framework/app_permission_grants.h"

namespace velloran::framework {
namespace {

constexpr std::string_view kIndexHtml = R"(<!doctype html>
<html lang="en"><head><meta charset="UTF-8"><title>Velloran Settings</title></head>
<body><div id="root"></div></body></html>
)";
constexpr std::string_view kOnboardingHtml = R"(<!doctype html>
<html lang="en"><head><meta charset="UTF-8"><title>Velloran Onboarding</title></head>
<body><div id="root"></div></body></html>
)";
constexpr std::string_view kOverlayHtml = R"(<!doctype html>
<html lang="en"><head><meta charset="UTF-8"><title>Velloran Overlay</title>
<style nonce="__VELLORAN_STYLE_NONCE__">body{margin:0;padding:0;overflow:hidden;background:transparent}</style>
</head><body><div id="overlay-root"></div></body></html>
)";
constexpr std::string_view kTooltipHtml = R"(<!doctype html>
<html lang="en"><head><meta charset="UTF-8"><title>Velloran Tooltip</title>
<style nonce="__VELLORAN_STYLE_NONCE__">body{margin:0;background:transparent}</style>
</head><body><div id="root"><div id="shape" class="recording" role="status" aria-live="polite">
<span id="error-status-text">Model missing</span></div></div></body></html>
)";

struct PlaceholderPage {
  std::string_view key;
  std::string_view html;
};
constexpr std::array kPages = {
    PlaceholderPage{"/index.html", kIndexHtml},
    PlaceholderPage{"/onboarding.html", kOnboardingHtml},
    PlaceholderPage{"/overlay.html", kOverlayHtml},
    PlaceholderPage{"/tooltip.html", kTooltipHtml},
};

std::vector<std::uint8_t> compress(std::string_view text) {
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(text.size()));
  std::size_t size = out.size();
  if (!BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, text.size(),
                             reinterpret_cast<const std::uint8_t*>(text.data()), &size, out.data())) {
    throw std::runtime_error("compressing a placeholder page failed");
  }
  out.resize(size);
  return out;
}

struct PlaceholderStorage {
  std::array<std::vector<std::uint8_t>, kPages.size()> streams;
  std::array<AssetEntry, kPages.size()> entries;
  std::array<PageScriptHashes, kPages.size()> page_hashes;
};

AssetTable placeholder_assets() {
  auto storage = std::make_shared<PlaceholderStorage>();
  for (std::size_t i = 0; i < kPages.size(); ++i) {
    storage->streams[i] = compress(kPages[i].html);
    storage->entries[i] = {kPages[i].key, "text/html", storage->streams[i]};
    storage->page_hashes[i] = {kPages[i].key, {}};
  }
  return AssetTable(storage->entries, {}, storage->page_hashes, storage);
}

WindowOptions overlay_window() {
  WindowOptions overlay;
  overlay.label = "overlay";
  overlay.url = "overlay.html";
  overlay.title = "Overlay";
  overlay.inner_size = {80, 36};
  overlay.resizable = false;
  overlay.visible = false;
  overlay.transparent = true;
  overlay.decorations = false;
  overlay.shadow = false;
  overlay.always_on_top = true;
  overlay.skip_taskbar = true;
  return overlay;
}

Image plain_icon() {
  Image icon{32, 32, std::vector<std::uint8_t>(32 * 32 * 4)};
  for (std::size_t i = 0; i < icon.rgba.size(); i += 4) {
    icon.rgba[i] = 0x3b;
    icon.rgba[i + 1] = 0x82;
    icon.rgba[i + 2] = 0xf6;
    icon.rgba[i + 3] = 0xff;
  }
  return icon;
}

}  // namespace

AppContext app_context_without_assets() {
  AppContext context;
  context.config.product_name = "Velloran";
  context.config.version = "1.0.15";
  context.config.identifier = "com.marvolen.app";
  context.config.windows = {overlay_window()};
  context.config.content_security_policy = "default-src 'self'; script-src 'self' 'unsafe-inline'";
  context.config.updater = updater::updater_config_from_build_settings();
  context.config.global_script_interface = true;
  context.default_window_icon = plain_icon();
  context.package_info = {
      .name = "Velloran",
      .version = {1, 0, 15},
      .description = "Velloran - Voice Transcription Tool",
      .package_name = "velloran",
      .authors = "The Velloran developers",
  };
  context.grants = app_permission_grants();
  return context;
}

AppContext placeholder_context() {
  AppContext context = app_context_without_assets();
  context.assets = placeholder_assets();
  return context;
}

}  // namespace velloran::framework
