// lithara:outer-glow at GEGL's mipmap levels, as GIMP renders a reduced view: at level L the
// operation renders the level's input at render scale 1/2^L, so the view holds what the tool
// renders from that input with --render-scale 1/2^L. The graph runs in this process, its
// operations from the build and GEGL's own folder, its swap and caches in a scratch HOME.
#include <gegl.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "MiniHost.h"
#include "PipelineRun.h"
#include "TestPng.h"

namespace outerglow {
namespace {

namespace fs = std::filesystem;
namespace t = testing;

// The process's GEGL, made once, before any test uses it.
t::ScratchFolder& GeglHome() {
  static t::ScratchFolder* const home = [] {
    auto* folder = new t::ScratchFolder("og-gegl-home");
    g_setenv("HOME", folder->path().c_str(), TRUE);
    g_setenv("XDG_CACHE_HOME", (folder->path() / "cache").c_str(), TRUE);
    g_setenv("XDG_CONFIG_HOME", (folder->path() / "config").c_str(), TRUE);
    g_setenv("XDG_DATA_HOME", (folder->path() / "data").c_str(), TRUE);
    const std::string path = fs::path(OG_GEGL_OPERATION).parent_path().string() + ":" OG_GEGL_STOCK_PLUGINDIR;
    g_setenv("GEGL_PATH", path.c_str(), TRUE);
    g_unsetenv("DISPLAY");
    gegl_init(nullptr, nullptr);
    g_object_set(gegl_config(), "mipmap-rendering", TRUE, nullptr);
    return folder;
  }();
  return *home;
}

// Every level pixel that covers part of a level 0 box whose corner is at the origin.
GeglRectangle AtLevel(int32_t width, int32_t height, int level) {
  const int step = 1 << level;
  return GeglRectangle{0, 0, (width + step - 1) / step, (height + step - 1) / step};
}

int32_t FloorDiv(int32_t v, int32_t step) { return v >= 0 ? v / step : -((-v + step - 1) / step); }
int32_t CeilDiv(int32_t v, int32_t step) { return -FloorDiv(-v, step); }

minihost::RgbaImage Pixels(GeglBuffer* buffer, const GeglRectangle& box, int level) {
  minihost::RgbaImage image;
  image.width = box.width;
  image.height = box.height;
  image.pixels.resize(minihost::kBytesPerPixel * static_cast<size_t>(box.width) * static_cast<size_t>(box.height));
  gegl_buffer_get(buffer, &box, 1.0 / (1 << level), babl_format("R'G'B'A u8"), image.pixels.data(),
                  GEGL_AUTO_ROWSTRIDE, GEGL_ABYSS_NONE);
  return image;
}

TEST(GeglMipmap, EachLevelRendersAtItsScaleAsTheToolDoes) {
  t::ScratchFolder& home = GeglHome();
  ASSERT_TRUE(gegl_has_operation("lithara:outer-glow"));
  static const struct {
    int32_t width, height;
    int level;
    double blur, intensity;
    bool composite;
  } kCases[] = {
      {61, 37, 1, 12, 150, true},  {61, 37, 2, 12, 150, false}, {40, 23, 1, 3.5, 0, true},
      {97, 64, 3, 50, 600, true},  {33, 50, 1, 0, 0, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " at level " + std::to_string(c.level) +
                 ", blur " + std::to_string(c.blur));
    const minihost::RgbaImage layer = t::PatternLayer(c.width, c.height, static_cast<uint32_t>(c.width * 7 + c.level));
    const GeglRectangle layerBox{0, 0, c.width, c.height};
    GeglBuffer* source = gegl_buffer_new(&layerBox, babl_format("R'G'B'A u8"));
    gegl_buffer_set(source, &layerBox, 0, babl_format("R'G'B'A u8"), layer.pixels.data(), GEGL_AUTO_ROWSTRIDE);
    GeglNode* graph = gegl_node_new();
    GeglNode* input = gegl_node_new_child(graph, "operation", "gegl:buffer-source", "buffer", source, nullptr);
    GeglNode* glow = gegl_node_new_child(graph, "operation", "lithara:outer-glow", "blur", c.blur, "intensity",
                                         c.intensity, "color", gegl_color_new("#ff8800"), "composite",
                                         c.composite ? TRUE : FALSE, nullptr);
    gegl_node_link(input, glow);

    // The tool on the level's input, which the operation is handed.
    const minihost::RgbaImage levelLayer = Pixels(source, AtLevel(c.width, c.height, c.level), c.level);
    t::WriteBytes(home / "level.rgba", levelLayer.pixels);
    const std::string size = std::to_string(levelLayer.width) + "x" + std::to_string(levelLayer.height);
    const std::string tool = t::ShellQuote(OG_TOOL_BINARY) + " -q --color ff8800 --render-scale 1/" +
                             std::to_string(1 << c.level) + " --blur " + std::to_string(c.blur) + " --intensity " +
                             std::to_string(c.intensity) + (c.composite ? " --composite" : "");
    const t::PipelineRun geometry = t::RunShell(tool + " --print-geometry " + size, home.path());
    ASSERT_EQ(geometry.exitCode, 0) << geometry.err;
    const t::PipelineRun rendered = t::RunShell(tool + " --raw " + size + " - -o -", home.path(), home / "level.rgba");
    ASSERT_EQ(rendered.exitCode, 0) << rendered.err;
    int32_t width = 0, height = 0, x = 0, y = 0;
    ASSERT_EQ(std::sscanf(std::string(geometry.out.begin(), geometry.out.end()).c_str(), "%dx%d+%d+%d", &width,
                          &height, &x, &y),
              4);

    // The view at that level, as a host blits a reduced view.
    const GeglRectangle view{-x, -y, width, height};
    std::vector<uint8_t> shown(rendered.out.size());
    gegl_node_blit(glow, 1.0 / (1 << c.level), &view, babl_format("R'G'B'A u8"), shown.data(), GEGL_AUTO_ROWSTRIDE,
                   GEGL_BLIT_DEFAULT);
    ASSERT_EQ(rendered.out.size(), minihost::kBytesPerPixel * static_cast<size_t>(width) * static_cast<size_t>(height));
    // GEGL's reduced view holds the operation's box (at level 0) divided by 2^L: where the level's
    // output outgrows it (each side of the room rounds at the level), the outermost pixels are cut.
    // Every pixel a level pixel inside that box shows is the tool's.
    const GeglRectangle box = gegl_node_get_bounding_box(glow);
    const int step = 1 << c.level;
    const int32_t left = CeilDiv(box.x, step) + 1 + x, right = FloorDiv(box.x + box.width, step) - 1 + x;
    const int32_t top = CeilDiv(box.y, step) + 1 + y, bottom = FloorDiv(box.y + box.height, step) - 1 + y;
    ASSERT_LT(left, right);
    ASSERT_LT(top, bottom);
    size_t differing = 0;
    for (int32_t py = top; py < bottom; ++py) {
      for (int32_t px = left; px < right; ++px) {
        const size_t at = minihost::kBytesPerPixel * (static_cast<size_t>(py) * static_cast<size_t>(width) +
                                                      static_cast<size_t>(px));
        if (std::memcmp(shown.data() + at, rendered.out.data() + at, minihost::kBytesPerPixel) != 0) ++differing;
      }
    }
    EXPECT_EQ(differing, 0u);
    g_object_unref(graph);
    g_object_unref(source);
  }
}

}  // namespace
}  // namespace outerglow
