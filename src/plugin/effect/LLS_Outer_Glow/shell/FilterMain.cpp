// FilterMain, the host's entry for every command: dispatches to the handler and
// answers every other code with success, touching nothing.
#include <type_traits>

#include "host/EntryPoints.h"
#include "host/Export.h"
#include "render/FrameSetup.h"
#include "render/Render.h"
#include "shell/DecodeParams.h"
#include "shell/GlobalCommands.h"
#include "shell/ParamSetup.h"

LLS_EXPORT int32_t FilterMain(uint32_t command, velmora::InputRecord* input, velmora::OutputRecord* output,
                              velmora::ParamRecord** params, velmora::PixelBuffer* outputBuffer, void* /*extra*/) noexcept {
  using velmora::EffectCommand;
  switch (static_cast<EffectCommand>(command)) {
    case EffectCommand::About:
      return lls::About(*input, *output);
    case EffectCommand::GlobalSetup:
      return lls::GlobalSetup(*input, *output);
    case EffectCommand::GlobalRelease:
      return lls::GlobalRelease(*input, *output);
    case EffectCommand::ParamSetup:
      return lls::ParamSetup(*input, *output);
    case EffectCommand::FrameSetup:
      return lls::FrameSetup(*input, *output, lls::DecodeFrameValues(params));
    case EffectCommand::Render:
      return lls::Render(*input, *output, lls::DecodeEffectValues(params), *outputBuffer);
  }
  // 2, 5 to 9 and everything above 11: nothing to do.
  return velmora::Success;
}

// noexcept: an exception must never unwind into the host; the rest of the type is the host's exactly.
static_assert(std::is_convertible_v<decltype(&FilterMain), velmora::FilterMainFn>);
