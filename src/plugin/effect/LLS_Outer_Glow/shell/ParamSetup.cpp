// Fills one cleared ParamRecord per entry of the parameter table and hands it to addParam.
#include "shell/ParamSetup.h"

#include <cstring>

#include "shell/ParameterTable.h"
#include "text/LocalizedStrings.h"

namespace lls {
namespace {

void FillRecord(const velmora::InputRecord& input, const ParameterDeclaration& declared, velmora::ParamRecord& record) {
  // Every byte the table does not set stays 0: flags, value texts, display flags, padding.
  std::memset(&record, 0, sizeof record);
  record.type = declared.type;
  CopyTextToField(input, record.name, sizeof record.name, LocalizedText(input, declared.name));
  if (declared.type == velmora::kParamColour) {
    record.u.colour.colour = declared.defaultColour;
    record.u.colour.defaultColour = declared.defaultColour;
    return;
  }
  velmora::FixedSliderValue& slider = record.u.slider;
  slider.value = declared.defaultValue;
  slider.validMin = declared.validMin;
  slider.validMax = declared.validMax;
  slider.sliderMin = declared.sliderMin;
  slider.sliderMax = declared.sliderMax;
  slider.defaultValue = declared.defaultValue;
  slider.precision = declared.precision;
}

}  // namespace

int32_t ParamSetup(const velmora::InputRecord& input, velmora::OutputRecord& output) {
  for (const ParameterDeclaration& declared : kParameters) {
    velmora::ParamRecord record;
    FillRecord(input, declared, record);
    const int32_t code = input.callbacks.addParam(input.effectRef, velmora::kAppendParamIndex, &record);
    if (code != velmora::Success) return code;
  }
  output.paramCount = kParamCount;
  return velmora::Success;
}

}  // namespace lls
