// The module opened once, its declarations read per GEGL property, and the operation's values as
// the library's settings.
#include "GlowSession.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

#include "OpenEffect.h"
#include "glow/ValueText.h"

namespace geglglow {
namespace {

// The module in use, opened at most once; never closed before the process ends, since GEGL may
// ask for the operation's class at any time until then.
struct Session {
  std::unique_ptr<minihost::OpenedEffect> effect;
  std::string error;  // why it could not be opened
  std::string colour[glow::kParameterNameCount];  // declared default colours as "#rrggbb"
};

// Where the GEGL plug-in was loaded from: the places of the default effect module are relative to it.
const char kThisBinary = 0;

Session& TheSession() {
  static Session* const session = new Session;
  return *session;
}

const glow::ParameterNames& RowOf(const char* geglName) {
  for (const glow::ParameterNames& names : glow::kParameterNames) {
    if (std::strcmp(names.geglName, geglName) == 0) return names;
  }
  std::abort();  // the operation names only properties of the table
}

size_t RowIndex(const glow::ParameterNames& names) { return static_cast<size_t>(&names - glow::kParameterNames); }

// The declared parameter of a row; OpenOnce has checked that each row has one of its kind.
const velmora::ParamRecord& DeclaredOf(const char* geglName) {
  const std::vector<velmora::ParamRecord>& params = TheSession().effect->params;
  return params[static_cast<size_t>(minihost::DeclaredIndex(params, RowOf(geglName).declaredName)) - 1];
}

double Units(int32_t fixed) { return static_cast<double>(fixed) / velmora::kFixedOne; }

std::string HexColour(const velmora::Pixel& colour) {
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", colour.red, colour.green, colour.blue);
  return text;
}

void Open(Session* session) {
  std::string error;
  const std::filesystem::path found = minihost::FindDefaultModule(
      &kThisBinary, {{OG_DEFAULT_MODULE_PLACES}}, "the GEGL operation lithara:outer-glow", &error);
  if (found.empty()) {
    session->error = error;
    return;
  }
  std::unique_ptr<minihost::OpenedEffect> effect = minihost::OpenEffect(found.u8string(), &error);
  if (!effect) {
    session->error = error;
    return;
  }
  // Every row must bind to a declared parameter of its kind before a property is made of it.
  glow::Settings none;
  minihost::EffectSettings bound;
  bool usage = false;
  if (!glow::BindSettings(none, effect->params, &bound, &error, &usage)) {
    session->error = effect->path + ": " + error;
    return;
  }
  session->effect = std::move(effect);
  for (const glow::ParameterNames& names : glow::kParameterNames) {
    if (names.kind == glow::ParameterKind::Colour) {
      session->colour[RowIndex(names)] = HexColour(DeclaredOf(names.geglName).u.colour.defaultColour);
    }
  }
}

}  // namespace

bool OpenOnce(std::string* error) {
  static std::once_flag opened;
  Session& session = TheSession();
  std::call_once(opened, [&session] { Open(&session); });
  *error = session.error;
  return session.effect != nullptr;
}

const char* Help(const char* geglName) { return RowOf(geglName).help; }
const char* DeclaredLabel(const char* geglName) { return RowOf(geglName).declaredName; }
DeclaredSlider Slider(const char* geglName) {
  const velmora::FixedSliderValue& slider = DeclaredOf(geglName).u.slider;
  return DeclaredSlider{Units(slider.validMin),  Units(slider.validMax),     Units(slider.sliderMin),
                        Units(slider.sliderMax), Units(slider.defaultValue), slider.precision};
}
const char* DeclaredColour(const char* geglName) {
  return TheSession().colour[RowIndex(RowOf(geglName))].c_str();
}

bool BindValues(const OperationValues& values, int level, glow::Settings* settings,
                minihost::EffectSettings* bound, std::string* error) {
  glow::Settings read;
  for (const glow::ParameterNames& names : glow::kParameterNames) {
    glow::ParameterValue value;
    value.names = &names;
    value.name = names.geglName;
    const size_t row = RowIndex(names);
    if (names.kind == glow::ParameterKind::Colour) {
      value.colour = values.colour[row];
      value.text = HexColour(value.colour);
    } else {
      // The double a property holds, rounded to 16.16 with halves away from zero: times 2^16 is
      // exact, and a half between two 16.16 values is itself a double, so this rounds as the
      // decimal text that GEGL read would round.
      value.fixed = static_cast<int32_t>(std::round(values.decimal[row] * velmora::kFixedOne));
      value.text = glow::FixedToDecimal(value.fixed, 4);
    }
    read.Give(std::move(value));
  }
  read.composite = values.composite;
  const uint32_t reduction = uint32_t{1} << level;
  read.scale = glow::RenderScale{1, reduction, 1, reduction};
  bool usage = false;
  if (!glow::BindSettings(read, TheSession().effect->params, bound, error, &usage)) return false;
  *settings = std::move(read);
  return true;
}

bool Plan(const minihost::EffectSettings& bound, int32_t layerWidth, int32_t layerHeight,
          glow::ResultGeometry* geometry, std::string* error) {
  const int32_t code = glow::PlanResult(*TheSession().effect->host, layerWidth, layerHeight, bound,
                                        glow::CanvasMode::Effect, geometry);
  if (code != velmora::Success) {
    *error = "the module's frame setup failed with code " + std::to_string(code);
    return false;
  }
  return glow::CheckRenderScale("the mipmap level's render scale", bound, layerWidth, layerHeight, *geometry, error);
}

bool Render(const glow::Settings& settings, const minihost::EffectSettings& bound, minihost::RgbaImage* layer,
            minihost::RenderOutcome* outcome, std::string* error) {
  try {
    TheSession().effect->host->Render(*layer, bound, {}, outcome);
  } catch (const std::bad_alloc&) {
    outcome->code = velmora::OutOfMemory;
  }
  if (outcome->code != 0) {
    *error = "the effect failed to render a " + std::to_string(layer->width) + " x " +
             std::to_string(layer->height) + " layer (error " + std::to_string(outcome->code) + ")";
    if (!outcome->message.empty()) *error += ": " + outcome->message;
    return false;
  }
  minihost::RgbaImage unused;  // the effect's own canvas needs no memory of its own
  glow::FinishGlow(settings, layer, outcome, &unused);
  return true;
}

}  // namespace geglglow
