// The GEGL operation lithara:outer-glow, for GIMP and GEGL's command line: a filter whose output is
// the effect's whole output, larger than its input. GEGL asks for it in pieces on many threads by
// default; this one asks for its whole input, renders its whole output once per change (cached
// whole, not threaded) on the process's worker pool, and hands over 8-bit R'G'B'A in the input's
// own colour space, so that no conversion touches the bytes and they are the tool's. A mipmap
// level renders at render scale 1/2^level, as a host renders a reduced view.
//
// Written as GEGL's own operations are, through gegl-op.h, which includes the property list
// (OuterGlowProperties.h) again and again to make the type, its properties and their storage.
#define GEGL_OP_FILTER
#define GEGL_OP_NAME lithara_outer_glow
#define GEGL_OP_C_SOURCE OuterGlowProperties.h
// gegl_module_register is this file's own: the type is registered only where the module opens.
#define GEGL_OP_BUNDLE

#include "GlowSession.h"

#include <gegl-op.h>

#include <cstdio>
#include <new>
#include <string>

namespace {

constexpr bool SameText(const char* a, const char* b) {
  while (*a != '\0' && *a == *b) ++a, ++b;
  return *a == *b;
}
constexpr bool IsTableProperty(const char* name) {
  for (const glow::ParameterNames& names : glow::kParameterNames) {
    if (SameText(names.geglName, name)) return true;
  }
  return false;
}
// The properties of OuterGlowProperties.h are the table's rows, by their GEGL names.
static_assert(glow::kParameterNameCount == 3 && IsTableProperty("blur") && IsTableProperty("intensity") &&
                  IsTableProperty("color"),
              "one property of OuterGlowProperties.h for each row of glow::kParameterNames");

// The operation's pixels: 8-bit R'G'B'A, straight alpha, in the input's own space.
const Babl* PixelFormat(GeglOperation* operation) {
  return babl_format_with_space("R'G'B'A u8", gegl_operation_get_source_space(operation, "input"));
}

// The property values, read through the table by each row's GEGL name.
geglglow::OperationValues ValuesOf(GeglOperation* operation) {
  geglglow::OperationValues values;
  for (size_t row = 0; row < glow::kParameterNameCount; ++row) {
    const glow::ParameterNames& names = glow::kParameterNames[row];
    if (names.kind == glow::ParameterKind::Decimal) {
      g_object_get (operation, names.geglName, &values.decimal[row], nullptr);
      continue;
    }
    // The colour as its numbers were written ("#ff8800"), as the tool takes them.
    GeglColor* colour = nullptr;
    g_object_get (operation, names.geglName, &colour, nullptr);
    guchar rgb[3] = {0, 0, 0};
    if (colour != nullptr) {
      gegl_color_get_pixel (colour, babl_format ("R'G'B' u8"), rgb);
      g_object_unref (colour);
    }
    values.colour[row] = velmora::Pixel{255, rgb[0], rgb[1], rgb[2]};
  }
  values.composite = GEGL_PROPERTIES (operation)->composite != FALSE;
  return values;
}

// The input's extent, or null where there is none to render.
const GeglRectangle* InputBox(GeglOperation* operation) {
  const GeglRectangle* input = gegl_operation_source_get_bounding_box (operation, "input");
  if (input == nullptr || gegl_rectangle_is_empty (input) || gegl_rectangle_is_infinite_plane (input)) return nullptr;
  return input;
}

// A level 0 extent at mipmap level `level`: every level pixel that covers part of it.
GeglRectangle AtLevel(const GeglRectangle& box, int level) {
  const int step = 1 << level;
  auto floorDiv = [step](int v) { return v >= 0 ? v / step : -((-v + step - 1) / step); };
  const int x0 = floorDiv(box.x);
  const int y0 = floorDiv(box.y);
  return GeglRectangle{x0, y0, floorDiv(box.x + box.width + step - 1) - x0,
                       floorDiv(box.y + box.height + step - 1) - y0};
}

void Warn(const std::string& why) { g_warning ("lithara:outer-glow: %s", why.c_str()); }

void prepare(GeglOperation* operation) {
  const Babl* format = PixelFormat(operation);
  gegl_operation_set_format (operation, "input", format);
  gegl_operation_set_format (operation, "output", format);
}

// The effect's output around the input: its size and the input's place in it from frame setup.
GeglRectangle get_bounding_box(GeglOperation* operation) {
  const GeglRectangle* input = InputBox(operation);
  if (input == nullptr) return GeglRectangle{0, 0, 0, 0};
  glow::Settings settings;
  minihost::EffectSettings bound;
  glow::ResultGeometry geometry;
  std::string error;
  if (!geglglow::BindValues(ValuesOf(operation), 0, &settings, &bound, &error) ||
      !geglglow::Plan(bound, input->width, input->height, &geometry, &error)) {
    Warn(error);
    return *input;
  }
  return GeglRectangle{input->x - geometry.canvas.layerX, input->y - geometry.canvas.layerY,
                       geometry.outputWidth, geometry.outputHeight};
}

// Every output pixel depends on the whole input, and is made in one render.
GeglRectangle get_required_for_output(GeglOperation* operation, const gchar*, const GeglRectangle*) {
  const GeglRectangle* input = InputBox(operation);
  return input != nullptr ? *input : GeglRectangle{0, 0, 0, 0};
}

GeglRectangle get_cached_region(GeglOperation* operation, const GeglRectangle*) {
  return gegl_operation_get_bounding_box (operation);
}

GeglRectangle get_invalidated_by_change(GeglOperation* operation, const gchar*, const GeglRectangle*) {
  return gegl_operation_get_bounding_box (operation);
}

// The whole input at `level` in, the whole output at `level` out, whatever part was asked for.
gboolean RenderWhole(GeglOperation* operation, GeglBuffer* input, GeglBuffer* output, gint level) {
  const GeglRectangle* inputBox = InputBox(operation);
  if (inputBox == nullptr) return TRUE;
  const Babl* format = gegl_operation_get_format (operation, "output");
  const GeglRectangle layerBox = AtLevel(*inputBox, level);
  glow::Settings settings;
  minihost::EffectSettings bound;
  glow::ResultGeometry geometry;
  std::string error;
  if (!geglglow::BindValues(ValuesOf(operation), level, &settings, &bound, &error) ||
      !geglglow::Plan(bound, layerBox.width, layerBox.height, &geometry, &error)) {
    Warn(error);
    return FALSE;
  }
  minihost::RgbaImage layer;
  layer.width = layerBox.width;
  layer.height = layerBox.height;
  layer.pixels.resize(minihost::kBytesPerPixel * static_cast<size_t>(layer.width) * static_cast<size_t>(layer.height));
  gegl_buffer_get (input, &layerBox, 1.0 / (1 << level), format, layer.pixels.data(), GEGL_AUTO_ROWSTRIDE,
                   GEGL_ABYSS_NONE);
  minihost::RenderOutcome outcome;
  if (!geglglow::Render(settings, bound, &layer, &outcome, &error)) {
    Warn(error);
    return FALSE;
  }
  const GeglRectangle outputBox{layerBox.x - outcome.originX, layerBox.y - outcome.originY, outcome.glow.width,
                                outcome.glow.height};
  gegl_buffer_set (output, &outputBox, level, format, outcome.glow.pixels.data(), GEGL_AUTO_ROWSTRIDE);
  return TRUE;
}

// No exception goes back into GEGL: a layer too large for memory fails this render alone.
gboolean process(GeglOperation* operation, GeglBuffer* input, GeglBuffer* output, const GeglRectangle*,
                 gint level) {
  try {
    return RenderWhole(operation, input, output, level);
  } catch (const std::bad_alloc&) {
    Warn("not enough memory to render the layer");
    return FALSE;
  }
}

}  // namespace

static void gegl_op_class_init(GeglOpClass* klass) {
  GeglOperationClass* operation_class = GEGL_OPERATION_CLASS (klass);
  GeglOperationFilterClass* filter_class = GEGL_OPERATION_FILTER_CLASS (klass);
  operation_class->prepare = prepare;
  operation_class->get_bounding_box = get_bounding_box;
  operation_class->get_required_for_output = get_required_for_output;
  operation_class->get_cached_region = get_cached_region;
  operation_class->get_invalidated_by_change = get_invalidated_by_change;
  operation_class->threaded = FALSE;
  filter_class->process = process;
  gegl_operation_class_set_keys (operation_class, "name", "lithara:outer-glow", "title", "Lithara Outer Glow",
                                 "categories", "light", "description",
                                 "The layer's glow behind it, as the outer-glow tool renders it: its blurred alpha, "
                                 "amplified, in the glow colour, on a canvas grown by the blur",
                                 nullptr);
}

G_MODULE_EXPORT const GeglModuleInfo* gegl_module_query(GTypeModule*) { return &modinfo; }

// Registers the operation where the effect module opens; else says why, once, and registers nothing.
G_MODULE_EXPORT gboolean gegl_module_register(GTypeModule* module) {
  static bool told = false;
  std::string error;
  if (!geglglow::OpenOnce(&error)) {
    if (!told) std::fprintf(stderr, "lithara:outer-glow is not available: %s\n", error.c_str());
    told = true;
    return TRUE;
  }
  gegl_op_lithara_outer_glow_register_type (module);
  return TRUE;
}

