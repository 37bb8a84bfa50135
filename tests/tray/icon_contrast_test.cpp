// The tray icon as panels show it: the embedded picture, scaled down to the panel's icon size
// and laid over the panel's background. Its outline must stand out on dark and light panels
// alike, whichever theme variant the tray picked: the variant follows the application theme,
// which often is not the panel's.

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "framework/ico_entries.h"
#include "icons/embedded_icons.h"
#include "tray/tray_state.h"

namespace velloran::testing {
namespace {

using shell::tray::Normal;
using shell::tray::TrayState;
using shell::tray::UpdateAvailable;

struct Rgb {
  double r, g, b;  // sRGB, 0 to 1
};

Rgb rgb(std::uint32_t hex) {
  return {((hex >> 16) & 0xff) / 255.0, ((hex >> 8) & 0xff) / 255.0, (hex & 0xff) / 255.0};
}

double relative_luminance(Rgb c) {
  auto linear = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
  return 0.2126 * linear(c.r) + 0.7152 * linear(c.g) + 0.0722 * linear(c.b);
}

double contrast(Rgb a, Rgb b) {
  const double la = relative_luminance(a), lb = relative_luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The picture at a panel's size, as an RGBA pixel grid.
struct Picture {
  int size = 0;
  std::vector<std::uint8_t> rgba;
  double alpha(int x, int y) const { return rgba[std::size_t(y * size + x) * 4 + 3] / 255.0; }
  // The pixel laid over the background, as the panel shows it.
  Rgb over(int x, int y, Rgb background) const {
    const std::uint8_t* p = &rgba[std::size_t(y * size + x) * 4];
    const double a = p[3] / 255.0;
    return {a * p[0] / 255.0 + (1 - a) * background.r, a * p[1] / 255.0 + (1 - a) * background.g,
            a * p[2] / 255.0 + (1 - a) * background.b};
  }
};

// The icon file's largest image (the one the tray hands to the panel), scaled as panels scale it.
Picture shown_picture(std::string_view file, int size) {
  Picture picture;
  auto bytes = shell::embedded_icon(file);
  if (!bytes) {
    ADD_FAILURE() << file << " is not embedded";
    return picture;
  }
  auto png = framework::largest_png_in_icon(*bytes);
  if (!png) {
    ADD_FAILURE() << file << " holds no PNG image";
    return picture;
  }
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  const bool loaded = gdk_pixbuf_loader_write(loader, png->data(), png->size(), nullptr) &&
                      gdk_pixbuf_loader_close(loader, nullptr);
  GdkPixbuf* decoded = loaded ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
  if (!decoded || !gdk_pixbuf_get_has_alpha(decoded)) {
    ADD_FAILURE() << file << " does not decode to an image with transparency";
    g_object_unref(loader);
    return picture;
  }
  GdkPixbuf* scaled = gdk_pixbuf_scale_simple(decoded, size, size, GDK_INTERP_BILINEAR);
  g_object_unref(loader);
  picture.size = size;
  const guint8* pixels = gdk_pixbuf_read_pixels(scaled);
  const int stride = gdk_pixbuf_get_rowstride(scaled);
  for (int y = 0; y < size; ++y) picture.rgba.insert(picture.rgba.end(), pixels + y * stride, pixels + y * stride + size * 4);
  g_object_unref(scaled);
  return picture;
}

// The contrast the icon's outline shows on the background. Each point of the outline (a mostly
// opaque pixel beside a mostly transparent one, or at the border) counts with the strongest
// contrast found within a band of an eighth of the icon around it, inside the shape: a halo or a
// two-tone edge is seen by its better side. The weakest tenth of the outline decides.
double outline_contrast(const Picture& picture, Rgb background) {
  const int n = picture.size;
  auto inside = [&](int x, int y) { return x >= 0 && y >= 0 && x < n && y < n && picture.alpha(x, y) >= 0.5; };
  const int band = std::max(2, n / 8);
  std::vector<double> outline;
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      if (!inside(x, y)) continue;
      if (inside(x - 1, y) && inside(x + 1, y) && inside(x, y - 1) && inside(x, y + 1)) continue;
      double best = 1;
      for (int dy = -band; dy <= band; ++dy)
        for (int dx = -band; dx <= band; ++dx)
          if (inside(x + dx, y + dy)) best = std::max(best, contrast(picture.over(x + dx, y + dy, background), background));
      outline.push_back(best);
    }
  if (outline.empty()) return 1;
  std::sort(outline.begin(), outline.end());
  return outline[outline.size() / 10];
}

struct Panel {
  const char* name;
  std::uint32_t background;
};

// Default backgrounds of common panels, dark ones first, then light ones; mid grey is the
// hardest case for a two-tone outline.
constexpr Panel kPanels[] = {
    {"lxpanel", 0x2b2b2b},       {"awesome", 0x222222},      {"xfce4-panel", 0x353535},
    {"tint2", 0x000000},         {"i3bar", 0x000000},        {"mid grey", 0x808080},
    {"light grey", 0xdcdcdc},    {"Adwaita light", 0xf6f5f4}, {"white", 0xffffff},
};

struct Variant {
  const char* name;
  TrayState state;
  bool dark;
};

TEST(TrayIconContrastTest, EveryVariantStandsOutOnDarkAndLightPanels) {
  const Variant variants[] = {{"normal, light theme", Normal{}, false},
                              {"normal, dark theme", Normal{}, true},
                              {"update, light theme", UpdateAvailable{"2.0.0"}, false},
                              {"update, dark theme", UpdateAvailable{"2.0.0"}, true}};
  // The sizes panels draw tray icons at.
  for (const int size : {16, 22, 24, 32})
    for (const auto& variant : variants) {
      const auto picture = shown_picture(shell::tray::tray_icon_file(variant.state, variant.dark), size);
      if (picture.size == 0) return;
      for (const auto& panel : kPanels) {
        const double measured = outline_contrast(picture, rgb(panel.background));
        EXPECT_GE(measured, 3.0) << variant.name << " at " << size << " px on " << panel.name;
        // In the test report, for a table of what each panel shows.
        ::testing::Test::RecordProperty(std::string(variant.name) + " | " + std::to_string(size) + " | " + panel.name,
                                        std::to_string(measured));
      }
    }
}

}  // namespace
}  // namespace velloran::testing
