#include "platform/windows/visualizer_drawing.h"

#include <cairo.h>

#include <cmath>
#include <cstring>
#include <memory>

namespace velloran::platform::windows {

namespace {

struct SurfaceDeleter {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct ContextDeleter {
  void operator()(cairo_t* c) const { cairo_destroy(c); }
};

void set_argb(cairo_t* cr, std::uint32_t argb) {
  auto channel = [&](int shift) { return ((argb >> shift) & 0xFF) / 255.0; };
  cairo_set_source_rgba(cr, channel(16), channel(8), channel(0), channel(24));
}

void pill(cairo_t* cr, double width) {
  cairo_new_path(cr);
  cairo_arc(cr, 18, 20, 18, M_PI / 2, 3 * M_PI / 2);
  cairo_arc(cr, width - 18, 20, 18, -M_PI / 2, M_PI / 2);
  cairo_close_path(cr);
  set_argb(cr, 0xCC000000);
  cairo_fill_preserve(cr);
  set_argb(cr, 0x40808080);
  cairo_set_line_width(cr, 1.0);
  cairo_stroke(cr);
}

void bar(cairo_t* cr, float x, float height) {
  cairo_rectangle(cr, x, (kVisualizerHeight - height) / 2.0f, 2.5, height);
  cairo_fill(cr);
}

void foreground(cairo_t* cr, const VisualizerScene& scene) {
  const float width = static_cast<float>(scene.width);
  const float h = width / 2.0f;
  set_argb(cr, 0xFFFFFFFF);
  switch (scene.content) {
    case VisualizerScene::Content::Check:
      cairo_set_line_width(cr, 2.2);
      cairo_move_to(cr, h - 5.2f, 20.8f);
      cairo_line_to(cr, h - 1.3f, 24.6f);
      cairo_line_to(cr, h + 6.1f, 16.6f);
      cairo_stroke(cr);
      break;
    case VisualizerScene::Content::Processing: {
      const float t = static_cast<float>(scene.frame) * 0.2f;
      for (int i = 0; i < 3; ++i)
        bar(cr, (width - 17.5f) / 2.0f + 7.5f * i, 8.5f + 3.5f * std::sin(t + 1.5f * i));
      break;
    }
    case VisualizerScene::Content::Recording:
      for (int i = 0; i < 7; ++i) bar(cr, (width - 47.5f) / 2.0f + 7.5f * i, scene.bars[i]);
      break;
  }
}

}  // namespace

std::vector<std::uint32_t> draw_visualizer(const VisualizerScene& scene) {
  if (scene.width <= 0 || scene.scale <= 0) return {};
  const int width = scene.width * scene.scale, height = kVisualizerHeight * scene.scale;
  std::unique_ptr<cairo_surface_t, SurfaceDeleter> surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return {};
  {
    std::unique_ptr<cairo_t, ContextDeleter> cr(cairo_create(surface.get()));
    if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS) return {};
    cairo_scale(cr.get(), scene.scale, scene.scale);
    cairo_set_antialias(cr.get(), CAIRO_ANTIALIAS_DEFAULT);
    pill(cr.get(), scene.width);
    foreground(cr.get(), scene);
  }
  cairo_surface_flush(surface.get());
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  const int stride = cairo_image_surface_get_stride(surface.get());
  const unsigned char* data = cairo_image_surface_get_data(surface.get());
  for (int y = 0; y < height; ++y)
    std::memcpy(&pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width)], data + y * stride,
                static_cast<std::size_t>(width) * 4);
  return pixels;
}

}  // namespace velloran::platform::windows
