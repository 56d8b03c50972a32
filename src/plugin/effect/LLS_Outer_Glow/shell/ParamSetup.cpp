// Fills one cleared ParamRecord per entry of the parameter table and hands it to addParam.
#include "shell/ParamSetup.h"

#include <cstring>

#include "shell/LocalizedStrings.h"
#include "shell/ParameterTable.h"

namespace lls {
namespace {

// addParam's index that appends the record as the next parameter.
constexpr int32_t kAppendParam = -1;

void FillRecord(const velmora::InputRecord& input, const ParameterSpec& spec, velmora::ParamRecord& record) {
  // Every byte the table does not set stays 0: flags, value texts, display flags, padding.
  std::memset(&record, 0, sizeof record);
  record.type = spec.type;
  CopyTextToField(input, record.name, sizeof record.name, LocalizedText(input, spec.name));
  if (spec.type == velmora::kParamColour) {
    record.u.colour.colour = spec.defaultColour;
    record.u.colour.defaultColour = spec.defaultColour;
    return;
  }
  velmora::FixedSliderValue& slider = record.u.slider;
  slider.value = spec.defaultValue;
  slider.validMin = spec.validMin;
  slider.validMax = spec.validMax;
  slider.sliderMin = spec.sliderMin;
  slider.sliderMax = spec.sliderMax;
  slider.defaultValue = spec.defaultValue;
  slider.precision = spec.precision;
}

}  // namespace

int32_t ParamSetup(const velmora::InputRecord& input, velmora::OutputRecord& output) {
  for (const ParameterSpec& spec : kParameters) {
    velmora::ParamRecord record;
    FillRecord(input, spec, record);
    const int32_t code = input.callbacks.addParam(input.effectRef, kAppendParam, &record);
    if (code != velmora::Success) return code;
  }
  output.paramCount = kParamCount;
  return velmora::Success;
}

}  // namespace lls
