// The lithara_outer_glow Python module: the effect on numpy arrays through the stand-in host, as
// the outer-glow tool renders it on PNG files. One module is loaded for the process (the default
// one at first use, or the one load_module names); renders run without the interpreter lock on
// the process's worker pool, so Python threads render at once.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cerrno>
#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <thread>

#include "KeywordSettings.h"
#include "OpenEffect.h"
#include "PythonValues.h"
#include "WorkerPool.h"
#include "glow/Finish.h"
#include "glow/ModuleText.h"
#include "glow/Settings.h"

#ifndef OG_VERSION
#define OG_VERSION "unknown"
#endif

namespace py = pybind11;

namespace pyglow {
namespace {

// The effect module in use: opened once, with its about text.
struct Session {
  std::unique_ptr<minihost::OpenedEffect> effect;
  std::string about;  // host marks already turned into characters
};

// The loaded module, replaced only with the interpreter lock held; a render keeps its own
// reference, so a module replaced meanwhile stays loaded until that render ends.
std::shared_ptr<const Session> g_session;
// Renders share the pool; resizing it waits until none runs (the pool may not resize under a render).
// Never destroyed: a child forked while renders ran gets a new one, its copy still counting
// renders that the child does not have.
std::shared_mutex* g_poolInUse = new std::shared_mutex;

// Where this Python module was loaded from: the places of the default effect module are relative to it.
const char kThisBinary = 0;

// The interpreter's main thread, the one that runs its exit and so takes the lock back as usual
// during it (a finalizer may render).
unsigned long g_mainThread = 0;

bool InterpreterExiting() {
#if PY_VERSION_HEX >= 0x030D0000
  return Py_IsFinalizing() != 0;
#else
  return _Py_IsFinalizing() != 0;
#endif
}

// What a thread does that would take the lock back while the interpreter exits: nothing, until
// the process ends (which ends every daemon thread wherever it is).
[[noreturn]] void WaitForTheProcessToEnd() {
  for (;;) std::this_thread::sleep_for(std::chrono::hours(24));
}

// Runs `work` without the interpreter lock, so that other Python threads run meanwhile, and
// takes the lock back in this frame, not in a destructor. A daemon thread taking the lock back
// once the interpreter has begun to exit (or waiting for it as the exit begins) is ended by
// CPython with pthread_exit, whose unwinding stops the process where it meets a noexcept frame
// (a destructor is one) and would release Python objects without the lock on its way: such a
// thread never takes the lock back, and one already waiting for it stops that unwinding here.
template <typename Work>
void WithoutInterpreterLock(const Work& work) {
  PyThreadState* const thread = PyEval_SaveThread();
  std::exception_ptr fault;
  try {
    work();
  } catch (...) {
    fault = std::current_exception();
  }
  if (InterpreterExiting() && PyThread_get_thread_ident() != g_mainThread) WaitForTheProcessToEnd();
  try {
    PyEval_RestoreThread(thread);
  } catch (...) {
    // Only pthread_exit's unwinding comes here. Leaving this block would end the process (the
    // unwinding must go on once caught), so the thread stays, holding nothing.
    WaitForTheProcessToEnd();
  }
  if (fault) std::rethrow_exception(fault);
}

// OSError(errno, text[, filename]) becomes FileNotFoundError or IsADirectoryError by its errno.
[[noreturn]] void RaiseOsError(int code, const std::string& message, const std::optional<std::string>& path) {
  const py::tuple arguments = path ? py::make_tuple(code, message, *path) : py::make_tuple(code, message);
  PyErr_SetObject(PyExc_OSError, arguments.ptr());
  throw py::error_already_set();
}

// A module's path as text: a str, or what os.fspath makes of a path object.
std::string PathText(const py::object& path) {
  const py::object text = py::module_::import("os").attr("fspath")(path);
  if (!py::isinstance<py::str>(text)) throw py::type_error("an effect module's path is text, not bytes");
  return text.cast<std::string>();
}

std::shared_ptr<const Session> Open(const std::string& path) {
  std::string error;
  minihost::OpenFault fault = minihost::OpenFault::None;
  auto session = std::make_shared<Session>();
  WithoutInterpreterLock([&] {
    session->effect = minihost::OpenEffect(path, &error, &fault);
    if (session->effect) {
      if (const int32_t code = session->effect->host->About(&session->about); code != 0) {
        error = path + ": the about text failed (error " + std::to_string(code) + ")";
        fault = minihost::OpenFault::Setup;
        session->effect.reset();
      }
      session->about = glow::ReplaceHostMarks(session->about);
    }
  });
  switch (fault) {
    case minihost::OpenFault::None:
      return session;
    case minihost::OpenFault::Missing:
      RaiseOsError(ENOENT, error, path);
    case minihost::OpenFault::Folder:
      RaiseOsError(EISDIR, error, path);
    case minihost::OpenFault::NotLoadable:
      RaiseOsError(ENOEXEC, error, path);
    case minihost::OpenFault::Setup:
      break;
  }
  throw std::runtime_error(error);
}

std::string DefaultModulePath() {
  std::string error;
  const std::filesystem::path found =
      minihost::FindDefaultModule(&kThisBinary, {{OG_DEFAULT_MODULE_PLACES}}, "lithara_outer_glow", &error);
  if (found.empty()) RaiseOsError(ENOENT, error + ". Name one with load_module(path).", std::nullopt);
  return found.u8string();
}

std::shared_ptr<const Session> CurrentSession() {
  if (g_session) return g_session;
  // Loading lets other threads run, one of which may have loaded a module meanwhile: that one stays.
  std::shared_ptr<const Session> opened = Open(DefaultModulePath());
  if (!g_session) g_session = std::move(opened);
  return g_session;
}

py::tuple Pair(int32_t a, int32_t b) { return py::make_tuple(a, b); }

double FixedValue(int32_t fixed) { return static_cast<double>(fixed) / velmora::kFixedOne; }

py::tuple Rgb(const velmora::Pixel& p) { return py::make_tuple(p.red, p.green, p.blue); }

py::dict Describe(const Session& session) {
  const minihost::OpenedEffect& opened = *session.effect;
  py::list effects;
  for (const minihost::Registration& effect : opened.effects) {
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
  for (size_t i = 0; i < opened.params.size(); ++i) {
    const velmora::ParamRecord& param = opened.params[i];
    py::dict entry;
    entry["index"] = i + 1;  // index 0 is the layer, which the host provides
    entry["name"] = minihost::DeclaredName(param);
    entry["kind"] = glow::ParamTypeName(param.type);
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
  description["module"] = opened.path;
  description["effects"] = effects;
  description["parameters"] = params;
  return description;
}

[[noreturn]] void RaiseRenderFailure(const minihost::RenderOutcome& outcome) {
  std::string reason = "the effect failed to render (error " + std::to_string(outcome.code) + ")";
  if (!outcome.message.empty()) reason += ": " + outcome.message;
  throw std::runtime_error(reason);
}

// The settings bound to the module's parameters; a ValueError for a setting the caller got wrong,
// a RuntimeError naming the module for one it cannot take.
minihost::EffectSettings BindOrRaise(const glow::Settings& settings, const minihost::OpenedEffect& effect) {
  minihost::EffectSettings bound;
  std::string error;
  bool usage = false;
  if (!glow::BindSettings(settings, effect.params, &bound, &error, &usage)) {
    if (usage) throw py::value_error(error);
    throw std::runtime_error(effect.path + ": " + error);
  }
  return bound;
}

// A ValueError naming render_scale when no host would render a layer of this size at it, before
// any memory is taken for the render; a RuntimeError when frame setup itself fails.
void CheckScaleOrRaise(const minihost::OpenedEffect& effect, const LayerArray& layerArray,
                       const minihost::EffectSettings& bound, glow::CanvasMode canvas) {
  glow::ResultGeometry geometry;
  const int32_t code = glow::PlanResult(*effect.host, layerArray.width, layerArray.height, bound, canvas, &geometry);
  if (code != velmora::Success) {
    throw std::runtime_error("the module's frame setup failed with code " + std::to_string(code));
  }
  std::string error;
  if (!glow::CheckRenderScale("render_scale", bound, layerArray.width, layerArray.height, geometry, &error)) {
    throw py::value_error(error);
  }
}

// What a render leaves for the array. `finished.image` may point at the glow in `outcome` or at
// `canvasMemory`, so the result is filled in place and never moved.
struct RenderResult {
  minihost::RenderOutcome outcome;
  minihost::RecycledBlock resultMemory;  // the module's output as it stands
  glow::Finished finished;
  minihost::RgbaImage canvasMemory;
};

// Renders the layer read in place into memory the array takes over, the layer's place from the outcome.
void RenderAsItStands(const minihost::OpenedEffect& effect, const LayerArray& layerArray,
                      const minihost::EffectSettings& bound, minihost::PixelOrder order, RenderResult* result) {
  minihost::RecycledBlock& resultMemory = result->resultMemory;
  effect.host->Render(
      ViewOf(layerArray), bound, {},
      [&resultMemory](int32_t width, int32_t height) {
        resultMemory = minihost::RecycledBlock(minihost::kBytesPerPixel * static_cast<size_t>(width) *
                                               static_cast<size_t>(height));
        return resultMemory.data();
      },
      &result->outcome, order);
  result->finished.canvas.layerX = result->outcome.originX;
  result->finished.canvas.layerY = result->outcome.originY;
}

// Renders a packed copy of the layer and carries out the steps after the render on it.
void RenderAndFinish(const minihost::OpenedEffect& effect, const LayerArray& layerArray,
                     const minihost::EffectSettings& bound, const RenderArguments& arguments, RenderResult* result) {
  minihost::RgbaImage layer;
  PackLayer(layerArray, &layer);
  effect.host->Render(layer, bound, {}, &result->outcome, arguments.order);
  if (result->outcome.code == 0) {
    result->finished =
        glow::FinishGlow(arguments.settings, &layer, &result->outcome, &result->canvasMemory, arguments.order);
  }
}

// A MemoryError naming the layer's size, with the module's message where it gave one.
[[noreturn]] void RaiseOutOfMemory(const LayerArray& layerArray, const minihost::RenderOutcome& outcome) {
  std::string reason = "not enough memory to render a " + std::to_string(layerArray.width) + " x " +
                       std::to_string(layerArray.height) + " layer";
  if (!outcome.message.empty()) reason += ": " + outcome.message;
  PyErr_SetString(PyExc_MemoryError, reason.c_str());
  throw py::error_already_set();
}

// The named tuples render() returns: Result(image, origin) and Origin(x, y), made once at import.
PyObject* g_resultType = nullptr;
PyObject* g_originType = nullptr;

py::object NamedResult(py::array image, int32_t x, int32_t y) {
  const py::object origin = py::reinterpret_borrow<py::object>(g_originType)(x, y);
  return py::reinterpret_borrow<py::object>(g_resultType)(std::move(image), origin);
}

// render() of `session`'s module: `function` names the caller in argument errors.
py::object Render(const char* function, const std::shared_ptr<const Session>& sessionOrNull,
                  const py::args& positional, const py::kwargs& keywords) {
  const RenderArguments arguments = ReadArguments(function, positional, keywords);
  const glow::Settings& settings = arguments.settings;
  const LayerArray layerArray = LayerFrom(arguments.layer);
  const std::shared_ptr<const Session> session = sessionOrNull ? sessionOrNull : CurrentSession();
  const minihost::OpenedEffect& effect = *session->effect;
  const minihost::EffectSettings bound = BindOrRaise(settings, effect);
  CheckScaleOrRaise(effect, layerArray, bound, settings.canvas);

  // The module's output as it stands needs no step after the render: the host then reads the
  // layer in place and writes the result into memory the array takes over, reused from render to
  // render as the tool's is. The steps after it work on images, the layer's packed copy included.
  const bool outputAsItStands = settings.canvas == glow::CanvasMode::Effect && !settings.composite && !settings.background;
  RenderResult result;
  bool outOfMemory = false;
  WithoutInterpreterLock([&] {
    const std::shared_lock<std::shared_mutex> pool(*g_poolInUse);
    try {
      if (outputAsItStands) {
        RenderAsItStands(effect, layerArray, bound, arguments.order, &result);
      } else {
        RenderAndFinish(effect, layerArray, bound, arguments, &result);
      }
    } catch (const std::bad_alloc&) {
      outOfMemory = true;
    }
  });
  // Ctrl+C while the render ran: the render is not cut short, but its result is not given either.
  if (PyErr_CheckSignals() != 0) throw py::error_already_set();
  if (outOfMemory || result.outcome.code == velmora::OutOfMemory) RaiseOutOfMemory(layerArray, result.outcome);
  if (result.outcome.code != 0) RaiseRenderFailure(result.outcome);
  py::array image = outputAsItStands ? ArrayTakingOver(std::move(result.resultMemory), result.outcome.glow.width,
                                                       result.outcome.glow.height)
                                     : ArrayTakingOver(std::move(*result.finished.image));
  return NamedResult(std::move(image), result.finished.canvas.layerX, result.finished.canvas.layerY);
}

void SetThreads(long threads) {
  if (threads < 1 || threads > static_cast<long>(minihost::kMostThreads)) {
    throw py::value_error("set_threads takes a whole number from 1 to " + std::to_string(minihost::kMostThreads) +
                          ", not " + std::to_string(threads));
  }
  WithoutInterpreterLock([threads] {
    const std::unique_lock<std::shared_mutex> noRenders(*g_poolInUse);
    minihost::WorkerPool::Shared().SetThreads(static_cast<unsigned>(threads));
  });
}

// An effect module held apart from the default one, so that several are used side by side; the
// module-level functions are the default instance's. Never changed once made: a render keeps
// its own reference to the session, as with load_module.
struct Effect {
  std::shared_ptr<const Session> session;
};

// A docstring that inspect.signature reads: the signature CPython takes as __text_signature__
// (names and defaults), then the text, which starts with the typed signature for help().
std::string Documented(const std::string& textSignature, const std::string& text) {
  return textSignature + "\n--\n\n" + text;
}

// A Python function named `name` that hands its arguments to `native` as they are: a builtin
// function can carry no __signature__, which inspect.signature and help() read types from, and a
// Python function can. For a method `self` comes first among the arguments, as bound.
py::object SignedFunction(const char* name, const char* qualifiedName, py::object native, py::object signature,
                          const std::string& doc) {
  const std::string source =
      std::string("def ") + name + "(*arguments, **keywords):\n    return _native(*arguments, **keywords)\n";
  py::dict scope;
  scope["_native"] = std::move(native);
  const py::module_ builtins = py::module_::import("builtins");
  builtins.attr("exec")(builtins.attr("compile")(source, "<lithara_outer_glow>", "exec"), scope);
  py::object function = scope[name];
  function.attr("__signature__") = std::move(signature);
  function.attr("__doc__") = doc;
  function.attr("__module__") = "lithara_outer_glow";
  function.attr("__qualname__") = qualifiedName;
  return function;
}

std::string RenderText(const char* whose) {
  return "Renders the glow of `layer` with " + std::string(whose) +
         ".\nReturns Result(image, origin): the result as a new H' x W' x 4 uint8 array, and Origin(x, y),\n"
         "where the layer's top-left corner lies in it (image[y:y + h, x:x + w] is the layer's place).\n"
         "`layer` is H x W x 4 uint8, straight alpha, in pixel_format's channel order (any strides); the\n"
         "result is in the same order. The keywords are the outer-glow tool's options and take the same\n"
         "values:\n" +
         KeywordHelp() +
         "A value outside the module's declared range raises ValueError naming the range; an unknown\n"
         "keyword or a value given by position TypeError naming it. The render releases the interpreter\n"
         "lock and runs on the worker pool (set_threads); Ctrl+C does not cut it short but raises\n"
         "KeyboardInterrupt as soon as it ends, its result discarded.";
}

// Result(image, origin) and Origin(x, y), kept for the life of the process.
void DefineResultTypes(py::module_& m) {
  using namespace pybind11::literals;
  const py::object namedtuple = py::module_::import("collections").attr("namedtuple");
  py::object origin = namedtuple("Origin", py::make_tuple("x", "y"), "module"_a = "lithara_outer_glow");
  origin.attr("__doc__") =
      "Origin(x, y): where the layer's top-left corner lies in the result, x columns from its left and y rows\n"
      "from its top (numpy's image[y, x]).";
  origin.attr("x").attr("__doc__") = "Columns from the result's left edge to the layer's.";
  origin.attr("y").attr("__doc__") = "Rows from the result's top edge to the layer's.";
  py::object result = namedtuple("Result", py::make_tuple("image", "origin"), "module"_a = "lithara_outer_glow");
  result.attr("__doc__") = "Result(image, origin): what render() gives; unpacks as image, (x, y).";
  result.attr("image").attr("__doc__") = "The result, a new H x W x 4 uint8 array in the layer's pixel format.";
  result.attr("origin").attr("__doc__") = "Origin(x, y), where the layer's top-left corner lies in the image.";
  m.attr("Origin") = origin;
  m.attr("Result") = result;
  g_originType = origin.release().ptr();
  g_resultType = result.release().ptr();
}

void DefineEffect(py::module_& m) {
  using namespace pybind11::literals;
  py::class_<Effect> effectClass(
      m, "Effect",
      "Effect(path=None): an effect module of its own, opened at `path` (None: the one the module-level\n"
      "functions find by default), with render, describe and about as the module-level functions\n"
      "have them. Several may be used side by side, and from several threads at once.");
  effectClass
      .def(py::init([](const py::object& path) { return Effect{Open(path.is_none() ? DefaultModulePath() : PathText(path))}; }),
           "path"_a = py::none(),
           Documented("__init__(self, path=None)",
                      "Opens the effect module at `path`, or the default one (OSError naming the path if it cannot be loaded).")
               .c_str())
      .def_property_readonly(
          "path", [](const Effect& effect) { return effect.session->effect->path; }, "The effect module's file.")
      .def(
          "describe", [](const Effect& effect) { return Describe(*effect.session); },
          Documented("describe(self)", "describe(self) -> dict[str, Any]\n\nAs describe(), for this effect module.").c_str())
      .def(
          "about", [](const Effect& effect) { return effect.session->about; },
          Documented("about(self)", "about(self) -> str\n\nThe effect module's about text.").c_str())
      .def("__repr__", [](const Effect& effect) {
        return "lithara_outer_glow.Effect(" + std::string(py::repr(py::str(effect.session->effect->path))) + ")";
      });
  // `self` taken from the arguments as they come, so that Effect.render(layer) says what is
  // missing, not pybind11's list of the arguments it got.
  const py::cpp_function render([](const py::args& arguments, const py::kwargs& keywords) {
    if (arguments.empty() || !py::isinstance<Effect>(arguments[0])) {
      throw py::type_error("Effect.render() is called on an Effect (effect.render(layer)), not on " +
                           (arguments.empty() ? std::string("nothing") : ShortRepr(arguments[0])));
    }
    const py::args positional = py::reinterpret_steal<py::args>(PyTuple_GetSlice(arguments.ptr(), 1, PY_SSIZE_T_MAX));
    return Render("Effect.render", arguments[0].cast<const Effect&>().session, positional, keywords);
  });
  effectClass.attr("render") = SignedFunction("render", "Effect.render", render, RenderSignature(true, g_resultType),
                                              RenderText("this effect module"));
}

void DefineFunctions(py::module_& m) {
  using namespace pybind11::literals;
  const py::cpp_function render(
      [](const py::args& positional, const py::kwargs& keywords) { return Render("render", nullptr, positional, keywords); });
  m.attr("render") = SignedFunction("render", "render", render, RenderSignature(false, g_resultType),
                                    RenderText("the effect module in use (module_path())"));
  m.def(
      "describe", [] { return Describe(*CurrentSession()); },
      Documented("describe()",
                 "describe() -> dict[str, Any]\n\n"
                 "What the module registered and declared at ParamSetup: {'module', 'effects', 'parameters'}, each\n"
                 "parameter with its index, name, kind, default and, for sliders, the valid and slider ranges and\n"
                 "the precision (values in the parameter's units).")
          .c_str());
  m.def(
      "about", [] { return CurrentSession()->about; },
      Documented("about()", "about() -> str\n\nThe module's about text.").c_str());
  m.def(
      "load_module",
      [](const py::object& path) {
        g_session = Open(PathText(path));
        return g_session->effect->path;
      },
      "path"_a,
      Documented("load_module(path)",
                 "load_module(path: str | os.PathLike[str]) -> str\n\n"
                 "Loads the effect module at `path` and uses it from now on (OSError naming the path if it cannot\n"
                 "be loaded; the module in use stays). Without it the module beside this one, or installed or built\n"
                 "with it, is loaded at first use. Effect(path) opens one beside it instead.")
          .c_str());
  m.def(
      "module_path", [] { return CurrentSession()->effect->path; },
      Documented("module_path()", "module_path() -> str\n\nThe effect module in use, loading the default one.").c_str());
  m.def("set_threads", &SetThreads, "threads"_a,
        Documented("set_threads(threads)",
                   "set_threads(threads: int) -> None\n\n"
                   "Sets how many threads every render shares, the caller's included (1 to 1024; by default the\n"
                   "CPUs the process may run on). It waits for the renders running. The result never depends on it.")
            .c_str());
  m.def(
      "threads", [] { return minihost::WorkerPool::Shared().threads(); },
      Documented("threads()", "threads() -> int\n\nThe threads renders share.").c_str());
}

}  // namespace
}  // namespace pyglow

PYBIND11_MODULE(lithara_outer_glow, m) {
  using namespace pybind11::literals;
  m.doc() =
      "The Lithara Outer Glow effect on numpy arrays: render(layer) gives the glow of an H x W x 4 uint8 RGBA "
      "(or BGRA, or ARGB) array, as the outer-glow tool renders PNG files, through the same effect module and "
      "stand-in host; Effect(path) holds another effect module beside it.";
  m.attr("__version__") = OG_VERSION;
  pyglow::g_mainThread = py::module_::import("threading").attr("main_thread")().attr("ident").cast<unsigned long>();
  {
    // Each function carries its own signature: the others' in their docstrings, render's as an
    // inspect.Signature written from the table of names.
    py::options options;
    options.disable_function_signatures();
    pyglow::DefineResultTypes(m);
    pyglow::DefineEffect(m);
    pyglow::DefineFunctions(m);
  }
  py::list names;
  for (const char* name : {"render", "describe", "about", "load_module", "module_path", "set_threads", "threads",
                           "Effect", "Result", "Origin"}) {
    names.append(name);
  }
  m.attr("__all__") = names;
  // os.fork(), multiprocessing's too, runs this in the child; the host and the pool rebuild
  // themselves there (minihost/ForkSafety.h).
  const py::module_ os = py::module_::import("os");
  if (py::hasattr(os, "register_at_fork")) {
    os.attr("register_at_fork")(
        "after_in_child"_a = py::cpp_function([] { pyglow::g_poolInUse = new std::shared_mutex; }));
  }
  // The module is unloaded before the interpreter goes, not by the C++ runtime after it.
  py::module_::import("atexit").attr("register")(py::cpp_function([] { pyglow::g_session.reset(); }));
}
