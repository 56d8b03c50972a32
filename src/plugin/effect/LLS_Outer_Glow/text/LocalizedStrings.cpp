// Texts for the user: through the host's string service while global setup's
// table is open, else the defaults; always cut to their field before the host copies them.
#include "text/LocalizedStrings.h"

#include <algorithm>
#include <cstring>

#include "text/GlobalBlock.h"
#include "text/LocalizedStringTable.h"
#include "text/TextFit.h"

namespace lls {

const char* LocalizedText(const velmora::InputRecord& input, StringIndex index) {
  const GlobalBlock* block = FindGlobalBlock(input);
  // Whatever a successful open left in the reference is the reference, null included: only a
  // missing block means no table was opened.
  if (block == nullptr) return DefaultText(index);
  const char* text = input.callbacks.getString(block->stringTable, static_cast<int32_t>(index), 0, 0);
  return text != nullptr ? text : DefaultText(index);
}

void CopyTextToField(const velmora::InputRecord& input, char* field, size_t capacity, const char* text) {
  // The message is the largest field the module fills; a larger one is filled as far as that.
  char fitted[velmora::kMessageCapacity];
  capacity = std::min(capacity, sizeof fitted);
  if (capacity == 0) return;
  const size_t length = FittingLength(text, capacity, capacity, nullptr);
  std::memcpy(fitted, text, length);
  fitted[length] = '\0';
  input.utilities->copyText(field, fitted);
}

void ReportError(const velmora::InputRecord& input, velmora::OutputRecord& output, const char* text) {
  output.flags |= velmora::kFlagShowErrorMessage;
  CopyTextToField(input, output.message, sizeof output.message, text);
}

void ReportErrorAsFormat(const velmora::InputRecord& input, velmora::OutputRecord& output, const char* text) {
  output.flags |= velmora::kFlagShowErrorMessage;
  // Each byte the host writes takes at most two of the format, so this holds all that fits.
  char escaped[2 * velmora::kMessageCapacity + 8];
  LiteralFormat(text, escaped, sizeof escaped);
  const FormatValues none{nullptr, 0};
  const size_t length = FittingLength(escaped, sizeof output.message, sizeof escaped, &none);
  escaped[length] = '\0';
  input.utilities->formatText(output.message, escaped);
}

}  // namespace lls
