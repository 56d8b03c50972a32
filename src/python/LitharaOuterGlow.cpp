// The lithara_outer_glow Python module: the effect on numpy arrays through the stand-in host, as
// the outer-glow tool renders it on PNG files. One module is loaded for the process (the default
// one at first use, or the one load_module names); renders run without the interpreter lock on
// the process's worker pool, so Python threads render at once.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cerrno>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <thread>

#include "render/Canvas.h"
#include "render/Composite.h"
#include "render/Effect.h"
#include "EffectSession.h"
#include "KeywordOptions.h"
#include "options/Options.h"
#include "PythonValues.h"
#include "WorkerPool.h"

#ifndef OG_VERSION
#define OG_VERSION "unknown"
#endif

namespace py = pybind11;

namespace pyglow {
namespace {

// The loaded module, replaced only with the interpreter lock held; a render keeps its own
// reference, so a module replaced meanwhile stays loaded until that render ends.
std::shared_ptr<const EffectSession> g_session;
// Renders share the pool; resizing it waits until none runs (the pool may not resize under a render).
std::shared_mutex g_poolInUse;

// OSError(errno, text[, filename]) becomes FileNotFoundError or IsADirectoryError by its errno.
[[noreturn]] void RaiseOsError(int code, const std::string& message, const std::optional<std::string>& path) {
  const py::tuple arguments = path ? py::make_tuple(code, message, *path) : py::make_tuple(code, message);
  PyErr_SetObject(PyExc_OSError, arguments.ptr());
  throw py::error_already_set();
}

std::shared_ptr<const EffectSession> Open(const std::string& path) {
  std::string error;
  OpenFault fault = OpenFault::None;
  std::shared_ptr<const EffectSession> session;
  {
    py::gil_scoped_release unlocked;
    session = OpenSession(path, &error, &fault);
  }
  switch (fault) {
    case OpenFault::None:
      return session;
    case OpenFault::Missing:
      RaiseOsError(ENOENT, error, path);
    case OpenFault::Folder:
      RaiseOsError(EISDIR, error, path);
    case OpenFault::NotLoadable:
      RaiseOsError(ENOEXEC, error, path);
    case OpenFault::Setup:
      break;
  }
  throw std::runtime_error(error);
}

std::string DefaultModulePath() {
  const std::string self = py::str(py::module_::import("lithara_outer_glow").attr("__file__"));
  std::string looked;
  const std::filesystem::path found = FindDefaultModule(std::filesystem::u8path(self), &looked);
  if (found.empty()) {
    RaiseOsError(
        ENOENT,
        "no effect module found beside lithara_outer_glow; looked for " + looked + ". Name one with load_module(path).",
        std::nullopt);
  }
  return found.string();
}

std::shared_ptr<const EffectSession> Session() {
  if (g_session) return g_session;
  // Loading lets other threads run, one of which may have loaded a module meanwhile: that one stays.
  std::shared_ptr<const EffectSession> opened = Open(DefaultModulePath());
  if (!g_session) g_session = std::move(opened);
  return g_session;
}

py::tuple Pair(int32_t a, int32_t b) { return py::make_tuple(a, b); }

double FixedValue(int32_t fixed) { return static_cast<double>(fixed) / velmora::kFixedOne; }

py::tuple Rgb(const velmora::Pixel& p) { return py::make_tuple(p.red, p.green, p.blue); }

py::dict Describe() {
  const std::shared_ptr<const EffectSession> session = Session();
  py::list effects;
  for (const minihost::Registration& effect : session->effects) {
    py::dict entry;
    entry["name"] = effect.name;
    entry["match_name"] = effect.matchName;
    entry["category"] = effect.category;
    entry["entry_point"] = effect.entryPoint;
    entry["kind"] = effect.kind;
    entry["interface"] = Pair(effect.interfaceVersion, effect.interfaceSubversion);
    effects.append(entry);
  }
  py::list params;
  for (size_t i = 0; i < session->params.size(); ++i) {
    const velmora::ParamRecord& param = session->params[i];
    py::dict entry;
    entry["index"] = i + 1;  // index 0 is the layer, which the host provides
    entry["name"] = minihost::DeclaredName(param);
    entry["kind"] = outerglow::ParamTypeName(param.type);
    if (param.type == velmora::kParamColour) {
      entry["default"] = Rgb(param.u.colour.defaultColour);
    } else if (param.type == velmora::kParamFixedSlider) {
      const velmora::FixedSliderValue& slider = param.u.slider;
      entry["default"] = FixedValue(slider.defaultValue);
      entry["valid"] = py::make_tuple(FixedValue(slider.validMin), FixedValue(slider.validMax));
      entry["slider"] = py::make_tuple(FixedValue(slider.sliderMin), FixedValue(slider.sliderMax));
      entry["precision"] = slider.precision;
    }
    params.append(entry);
  }
  py::dict description;
  description["module"] = session->path;
  description["effects"] = effects;
  description["parameters"] = params;
  return description;
}

[[noreturn]] void RaiseRenderFailure(const minihost::RenderOutcome& outcome) {
  std::string reason = "the effect failed to render (error " + std::to_string(outcome.code) + ")";
  if (!outcome.message.empty()) reason += ": " + outcome.message;
  throw std::runtime_error(reason);
}

// The steps after the render, in the tool's order: the layer over its glow, the canvas (the
// layer's place moves with it), the flattening.
void RenderAfterwards(const minihost::RgbaImage& layer, bool composite, const BoundKeywords& bound,
                      minihost::RenderOutcome* outcome, minihost::RgbaImage* canvasMemory, minihost::RgbaImage** result,
                      outerglow::CanvasGeometry* canvas) {
  minihost::RgbaImage* glow = &outcome->glow;
  if (composite) outerglow::CompositeLayerOverGlow(layer, outcome->originX, outcome->originY, glow);
  *canvas = outerglow::PlanCanvas(bound.canvas, layer.width, layer.height, glow->width, glow->height, outcome->originX,
                                  outcome->originY);
  // Padding is the glow as the module leaves it where nothing glows: its colour (every output
  // pixel has it, and an output has at least one), transparent.
  const velmora::Pixel padding{0, glow->pixels[0], glow->pixels[1], glow->pixels[2]};
  glow = outerglow::ApplyCanvas(*canvas, padding, glow, canvasMemory);
  if (bound.background) outerglow::FlattenOnto(*bound.background, glow);
  *result = glow;
}

py::tuple Render(py::handle layerObject, py::handle blur, py::handle intensity, py::handle color, bool composite,
                 py::handle background, const std::string& canvas, py::handle renderScale, const std::string& quality) {
  KeywordTexts texts;
  texts.blur = DecimalText(blur, "blur");
  texts.intensity = DecimalText(intensity, "intensity");
  texts.color = ColourText(color, "color");
  texts.background = ColourText(background, "background");
  texts.renderScale = RenderScaleText(renderScale);
  texts.quality = quality;
  texts.canvas = canvas;
  const LayerArray layerArray = LayerFrom(layerObject);
  const std::shared_ptr<const EffectSession> session = Session();
  BoundKeywords bound;
  std::string error;
  bool usage = false;
  if (!BindKeywords(texts, session->params, &bound, &error, &usage)) {
    if (usage) throw py::value_error(error);
    throw std::runtime_error(session->path + ": " + error);
  }

  // The module's output as it stands needs no step after the render: the host then reads the
  // layer in place and writes the result into memory the array takes over, reused from render to
  // render as the tool's is. The steps after it work on images, the layer's packed copy included.
  const bool outputAsItStands = bound.canvas == outerglow::CanvasMode::Effect && !composite && !bound.background;
  minihost::RenderOutcome outcome;
  minihost::RecycledBlock resultMemory;
  outerglow::CanvasGeometry canvasGeometry;
  minihost::RgbaImage canvasMemory;
  minihost::RgbaImage* result = &outcome.glow;
  bool outOfMemory = false;
  {
    py::gil_scoped_release unlocked;
    const std::shared_lock<std::shared_mutex> pool(g_poolInUse);
    try {
      if (outputAsItStands) {
        session->host->Render(
            ViewOf(layerArray), bound.settings, {},
            [&resultMemory](int32_t width, int32_t height) {
              resultMemory = minihost::RecycledBlock(minihost::kBytesPerPixel * static_cast<size_t>(width) *
                                                     static_cast<size_t>(height));
              return resultMemory.data();
            },
            &outcome);
        canvasGeometry.layerX = outcome.originX;
        canvasGeometry.layerY = outcome.originY;
      } else {
        minihost::RgbaImage layer;
        PackLayer(layerArray, &layer);
        session->host->Render(layer, bound.settings, {}, &outcome);
        if (outcome.code == 0) {
          RenderAfterwards(layer, composite, bound, &outcome, &canvasMemory, &result, &canvasGeometry);
        }
      }
    } catch (const std::bad_alloc&) {
      outOfMemory = true;
    }
  }
  if (outOfMemory || outcome.code == velmora::OutOfMemory) {
    std::string reason = "not enough memory to render a " + std::to_string(layerArray.width) + " x " +
                         std::to_string(layerArray.height) + " layer";
    if (!outcome.message.empty()) reason += ": " + outcome.message;
    PyErr_SetString(PyExc_MemoryError, reason.c_str());
    throw py::error_already_set();
  }
  if (outcome.code != 0) RaiseRenderFailure(outcome);
  py::array image = outputAsItStands
                         ? ArrayTakingOver(std::move(resultMemory), outcome.glow.width, outcome.glow.height)
                         : ArrayTakingOver(std::move(*result));
  return py::make_tuple(image, Pair(canvasGeometry.layerX, canvasGeometry.layerY));
}

void SetThreads(long threads) {
  if (threads < 1 || threads > static_cast<long>(outerglow::kMostJobs)) {
    throw py::value_error("set_threads takes a whole number from 1 to " + std::to_string(outerglow::kMostJobs) +
                          ", not " + std::to_string(threads));
  }
  py::gil_scoped_release unlocked;
  const std::unique_lock<std::shared_mutex> noRenders(g_poolInUse);
  minihost::WorkerPool::Shared().SetThreads(static_cast<unsigned>(threads));
}

}  // namespace
}  // namespace pyglow

PYBIND11_MODULE(lithara_outer_glow, m) {
  using namespace pybind11::literals;
  m.doc() =
      "The Lithara Outer Glow effect on numpy arrays: render(layer) gives the glow of an H x W x 4 uint8 RGBA "
      "array, as the outer-glow tool renders PNG files, through the same effect module and stand-in host.";
  m.attr("__version__") = OG_VERSION;
  m.def("render", &pyglow::Render, "layer"_a, py::kw_only(), "blur"_a = py::none(), "intensity"_a = py::none(),
        "color"_a = py::none(), "composite"_a = false, "background"_a = py::none(), "canvas"_a = "effect",
        "render_scale"_a = py::make_tuple(1, 1), "quality"_a = "best",
        "Renders the glow of `layer` (H x W x 4 uint8, RGBA, straight alpha; any strides) and returns\n"
        "(image, (x, y)): the result as a new H' x W' x 4 uint8 array and where the layer's top-left\n"
        "corner lies in it. The keywords are the outer-glow tool's options and take the same values:\n"
        "  blur, intensity   a number or decimal text; None is the module's declared default\n"
        "  color             the tool's colour text ('#f80', 'ff8800', 'rgb(255, 136, 0)', 'orange') or\n"
        "                    (r, g, b); None is the module's default\n"
        "  composite         put the layer over its glow (straight-alpha over)\n"
        "  background        flatten the result onto this opaque colour\n"
        "  canvas            the tool's --canvas: 'effect' (the module's output), 'layer' (cut to the\n"
        "                    layer's canvas) or 'even' (padded with transparent glow to even sides)\n"
        "  render_scale      (N, D), ((NX, DX), (NY, DY)) or 'N/D': the layer is at that resolution\n"
        "  quality           'best' or 'draft'\n"
        "A value outside the module's declared range raises ValueError naming the range. The render\n"
        "releases the interpreter lock and runs on the worker pool (set_threads).");
  m.def("describe", &pyglow::Describe,
        "What the module registered and declared at ParamSetup: {'module', 'effects', 'parameters'}, each\n"
        "parameter with its index, name, kind, default and, for sliders, the valid and slider ranges and\n"
        "the precision (values in the parameter's units).");
  m.def(
      "about", [] { return pyglow::Session()->about; }, "The module's about text.");
  m.def(
      "load_module",
      [](const std::string& path) {
        pyglow::g_session = pyglow::Open(path);
        return pyglow::g_session->path;
      },
      "path"_a,
      "Loads the effect module at `path` and uses it from now on (OSError naming the path if it cannot\n"
      "be loaded; the module in use stays). Without it the module beside this one, or installed or built\n"
      "with it, is loaded at first use.");
  m.def(
      "module_path", [] { return pyglow::Session()->path; }, "The effect module in use, loading the default one.");
  m.def("set_threads", &pyglow::SetThreads, "threads"_a,
        "Sets how many threads every render shares, the caller's included (1 to 1024; by default the\n"
        "cores). It waits for the renders running. The result never depends on it.");
  m.def(
      "threads", [] { return minihost::WorkerPool::Shared().threads(); }, "The threads renders share.");
  // The module is unloaded before the interpreter goes, not by the C++ runtime after it.
  py::module_::import("atexit").attr("register")(py::cpp_function([] { pyglow::g_session.reset(); }));
}
