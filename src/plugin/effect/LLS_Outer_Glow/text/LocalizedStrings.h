// The module's user-visible texts: looked up through the host's string service
// when global setup has opened it, else taken from the table's default texts;
// and handed to the host only cut to the capacity of the field they land in.
// Below render/ and shell/, which both report through it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/HostRecords.h"
#include "text/StringIndex.h"

namespace lls {

// The localized text for `index`; never null.
const char* LocalizedText(const velmora::InputRecord& input, StringIndex index);

// Copies `text` into a field of `capacity` bytes (terminating zero included) through the
// host's copyText, cut first at a UTF-8 character boundary so that it fits.
void CopyTextToField(const velmora::InputRecord& input, char* field, size_t capacity, const char* text);

// A failure the user must see: copies `text` into output.message and ORs in the show-error flag.
void ReportError(const velmora::InputRecord& input, velmora::OutputRecord& output, const char* text);

// The same with `text` handed to the host's formatText as the format, with no values: a "%%" of
// it shows as "%", and every other '%' is escaped first (LiteralFormat), so that no conversion
// of a translation reaches the host's formatting. Cut, as About's text is, between characters
// so that what the host writes fits the message.
void ReportErrorAsFormat(const velmora::InputRecord& input, velmora::OutputRecord& output, const char* text);

}  // namespace lls
