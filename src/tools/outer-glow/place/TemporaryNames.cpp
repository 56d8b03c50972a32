// The random temporary names, and the source that tests may put in their place.
#include "place/TemporaryNames.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <random>

namespace outerglow {
namespace {

std::mutex gSourceMutex;
std::function<std::string()> gSource;  // empty: random names
std::atomic<bool> gUnnamedAllowed{true};

std::string RandomTemporaryName() {
  // The system's entropy source, drawn afresh for every name: 64 bits that no other local user can
  // predict from the process id or the time.
  std::random_device entropy;
  const uint64_t bits = (uint64_t{entropy()} << 32) ^ uint64_t{entropy()};
  char digits[17];
  std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(bits));
  return std::string(kTemporaryPrefix) + digits + ".tmp";
}

}  // namespace

std::string NextTemporaryName() {
  {
    std::lock_guard<std::mutex> lock(gSourceMutex);
    if (gSource) return gSource();
  }
  return RandomTemporaryName();
}

void SetTemporaryNameSource(std::function<std::string()> source) {
  std::lock_guard<std::mutex> lock(gSourceMutex);
  gSource = std::move(source);
}

bool UnnamedTemporariesAllowed() { return gUnnamedAllowed.load(); }

void SetUnnamedTemporariesAllowed(bool allowed) { gUnnamedAllowed.store(allowed); }

}  // namespace outerglow
