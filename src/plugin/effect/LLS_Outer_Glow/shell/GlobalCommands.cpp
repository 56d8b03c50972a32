// About, global setup and global release: the GlobalBlock's lifetime and the
// texts that do not belong to a render.
#include "shell/GlobalCommands.h"

#include <cstring>

#include "host/StringTable.h"
#include "text/GlobalBlock.h"
#include "text/LocalizedStringTable.h"
#include "text/LocalizedStrings.h"
#include "text/TextFit.h"

namespace lls {
namespace {

// The version word: major 1 (bits 19 up), minor 2 (bits 15-18), fix 0 (bits 11-14),
// stage 3 (bits 9-10), build 1 (bits 0-8); 591361 = 0x90601.
constexpr uint32_t kVersionMajor = 1;
constexpr uint32_t kVersionMinor = 2;
constexpr uint32_t kVersionWord = (kVersionMajor << 19) | (kVersionMinor << 15) | (0u << 11) | (3u << 9) | 1u;
static_assert(kVersionWord == 591361);

constexpr const char* kSetupFailedText = "Lithara Outer Glow could not be initialized.";

// A "%%" prints one byte from two and each "%ld" at least one from three, so a format
// whose output fits the message needs at most twice the message's bytes, plus slack.
constexpr size_t kAboutFormatCapacity = 2 * velmora::kMessageCapacity + 8;

}  // namespace

int32_t About(const velmora::InputRecord& input, velmora::OutputRecord& output) {
  const int32_t version[2] = {static_cast<int32_t>(kVersionMajor), static_cast<int32_t>(kVersionMinor)};
  // A translated text is a format only if it asks for no more than the two numbers it is given.
  const char* text = LocalizedText(input, StringIndex::AboutOuterGlow);
  if (!IsWholeNumberFormat(text, 2)) text = DefaultText(StringIndex::AboutOuterGlow);

  const FormatValues values{version, 2};
  char format[kAboutFormatCapacity];
  const size_t length = FittingLength(text, sizeof output.message, sizeof format, &values);
  std::memcpy(format, text, length);
  format[length] = '\0';
  input.utilities->formatText(output.message, format, version[0], version[1]);
  return velmora::Success;
}

int32_t GlobalSetup(velmora::InputRecord& input, velmora::OutputRecord& output) {
  velmora::StringTableRef table = LocalizedStringTable();
  int32_t code = input.callbacks.openStringTable(&table, velmora::kStringTableVersion);
  if (code == velmora::Success) {
    velmora::Handle handle = input.utilities->newHandle(sizeof(GlobalBlock));
    if (handle != nullptr) {
      static_cast<GlobalBlock*>(*handle)->stringTable = table;
      output.globalData = handle;
      input.globalData = handle;
      output.flags |= velmora::kFlagOutputMayGrow | velmora::kFlagObsolete;
      output.flags2 |= velmora::kFlag2ThreadedRender;
      output.version = kVersionWord;
      return velmora::Success;
    }
    code = velmora::OutOfMemory;
  }
  // Whatever the service left in the reference is its to release, also after it failed.
  if (table != nullptr) input.callbacks.closeStringTable(&table);
  ReportError(input, output, kSetupFailedText);
  return code;
}

int32_t GlobalRelease(velmora::InputRecord& input, velmora::OutputRecord& output) {
  GlobalBlock* block = FindGlobalBlock(input);
  if (block == nullptr) return velmora::Success;
  velmora::StringTableRef table = block->stringTable;
  input.callbacks.closeStringTable(&table);
  // The release order the host expects: the reference cleared in the block the OutputRecord names
  // (the host hands the same handle in both records), then the InputRecord's handle disposed.
  if (GlobalBlock* released = output.globalData != nullptr ? static_cast<GlobalBlock*>(*output.globalData) : nullptr) {
    released->stringTable = nullptr;
  }
  input.utilities->disposeHandle(input.globalData);
  input.globalData = nullptr;
  output.globalData = nullptr;
  return velmora::Success;
}

}  // namespace lls
