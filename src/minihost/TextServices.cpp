// formatText and copyText. The host owns the OutputRecord, so both know where its
// message ends: a text that does not fit is cut there and recorded, never written past.
// formatText parses the format itself: "%ld" takes a 32-bit value on every platform.
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include "Services.h"

namespace minihost::detail {
namespace {

// Bytes from `destination` to the end of the current call's message, when it lies in it.
// A destination elsewhere in the OutputRecord is a violation; one outside it is a field
// the host cannot see the end of.
std::optional<size_t> RoomInMessage(const CallScope& call, const char* destination, const char* function,
                                    bool* refused) {
  *refused = false;
  if (call.output == nullptr) return std::nullopt;
  // Compared as addresses: the destination may be any object of the module's.
  const auto at = reinterpret_cast<uintptr_t>(destination);
  const auto record = reinterpret_cast<uintptr_t>(call.output);
  const auto message = reinterpret_cast<uintptr_t>(call.output->message);
  const uintptr_t messageEnd = message + sizeof call.output->message;
  if (at >= message && at < messageEnd) return static_cast<size_t>(messageEnd - at);
  if (at >= record && at < record + sizeof *call.output) {
    call.state->RecordViolation(std::string(function) + ": writes into the OutputRecord outside its message");
    *refused = true;
  }
  return std::nullopt;
}

void WriteText(const CallScope& call, char* destination, const std::string& text, const char* function) {
  bool refused = false;
  const std::optional<size_t> room = RoomInMessage(call, destination, function, &refused);
  if (refused) return;
  size_t length = text.size();
  if (room && length + 1 > *room) {
    call.state->RecordViolation(std::string(function) + ": a text of " + std::to_string(length) +
                                " bytes does not fit the " + std::to_string(*room) +
                                " bytes left in OutputRecord.message");
    length = *room - 1;
  }
  std::memcpy(destination, text.data(), length);
  destination[length] = '\0';
}

void FormatText(char* destination, const char* format, ...) {
  const CallScope& call = CurrentCall();
  call.state->RecordCall("formatText");
  if (destination == nullptr || format == nullptr) {
    call.state->RecordViolation("formatText: no destination or no format");
    return;
  }
  std::string text;
  va_list values;
  va_start(values, format);
  for (const char* at = format; *at != '\0'; ++at) {
    if (*at != '%') {
      text += *at;
    } else if (at[1] == '%') {
      text += '%';
      ++at;
    } else if (at[1] == 'l' && at[2] == 'd') {
      text += std::to_string(va_arg(values, int32_t));
      at += 2;
    } else {
      // Reading a value of a type the module may not have passed is not the host's to risk.
      call.state->RecordViolation(std::string("formatText: a conversion other than %ld and %% in \"") + format +
                                  "\"");
      text += *at;
    }
  }
  va_end(values);
  WriteText(call, destination, text, "formatText");
}

void CopyText(char* destination, const char* source) {
  const CallScope& call = CurrentCall();
  call.state->RecordCall("copyText");
  if (destination == nullptr || source == nullptr) {
    call.state->RecordViolation("copyText: no destination or no source");
    return;
  }
  WriteText(call, destination, source, "copyText");
}

}  // namespace

void InstallTextServices(velmora::UtilityTable& utilities) {
  utilities.formatText = FormatText;
  utilities.copyText = CopyText;
}

}  // namespace minihost::detail
