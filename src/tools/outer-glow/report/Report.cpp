// Messages to standard error in one form: "outer-glow: " and the text.
#include "report/Report.h"

#include "place/InterruptCleanup.h"
#include "platform/Platform.h"

namespace outerglow {

// Once a signal has begun the cleanup the process is ending: a failure it caused is no news.
void Report(const std::string& text) {
  if (!InterruptHasBegun()) WriteText(stderr, "outer-glow: " + text + "\n");
}

int Usage(const std::string& message) {
  Report(message);
  WriteText(stderr, "Try 'outer-glow --help'.\n");
  return kExitUsage;
}

}  // namespace outerglow
