// Reading --files-from: a few kilobytes at a time, each name appended as soon as its end is read,
// so that the list's own size never counts, only the names it holds.
#include "run/InputList.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <system_error>

#include "budget/MemoryBudget.h"
#include "platform/Platform.h"
#include "platform/PrintableName.h"
#if defined(_WIN32)
#include "options/WindowsOperands.h"
#endif

namespace outerglow {
namespace {

// Per name beside its bytes: the strings and tree nodes of the input, the output, and the claims
// on both while the run is planned (measured on 100,000 names of 24 bytes).
constexpr uint64_t kHeldBytesPerName = 512;
// Each name's bytes are held this many times: as the input, in its output's name, in its claims.
constexpr uint64_t kCopiesOfAName = 4;

constexpr size_t kReadBytes = 64 * 1024;

struct FileCloser {
  void operator()(std::FILE* file) const {
    if (file != stdin) std::fclose(file);
  }
};

// The list as messages name it, and where in it a name stands: "names.txt, line 7".
std::string Where(const std::string& list, bool nullEnded, uint64_t number) {
  const std::string name = list == "-" ? std::string("standard input") : PrintableName(list);
  return "--files-from " + name + (nullEnded ? ", name " : ", line ") + std::to_string(number);
}

// Takes one complete name; false with the reason when the list cannot hold it.
bool TakeName(std::string name, const std::string& list, bool nullEnded, uint64_t number,
              std::vector<std::string>* names, std::string* error) {
#if defined(_WIN32)
  if (!nullEnded && !name.empty() && name.back() == '\r') name.pop_back();
#endif
  if (name.empty()) {
    *error = Where(list, nullEnded, number) + " is an empty name: each names one input file";
    return false;
  }
  if (!nullEnded && name.find('\0') != std::string::npos) {
    *error = Where(list, nullEnded, number) + " holds a NUL byte: names ended by NUL bytes need --null";
    return false;
  }
#if defined(_WIN32)
  if (const std::string device = ReservedDeviceName(name); !device.empty()) {
    *error = Where(list, nullEnded, number) + ": '" + PrintableName(name) + "' names the device " + device +
             " on Windows: it cannot be read as a file";
    return false;
  }
#endif
  names->push_back(name == "-" ? std::string("./-") : std::move(name));
  return true;
}

}  // namespace

uint64_t HeldBytes(size_t bytes) { return kHeldBytesPerName + kCopiesOfAName * bytes; }

ListRead ReadInputList(const std::string& list, bool nullEnded, uint64_t mostBytes, std::vector<std::string>* names,
                       std::string* error) {
  errno = 0;
  const std::unique_ptr<std::FILE, FileCloser> file(list == "-" ? stdin : OpenFile(list, "rb"));
  const std::string shown = list == "-" ? std::string("standard input") : PrintableName(list);
  if (!file) {
    *error = shown + ": cannot read the names of --files-from: " + std::generic_category().message(errno);
    return ListRead::CannotRead;
  }
  if (list == "-") SetBinaryMode(stdin);
  const char end = nullEnded ? '\0' : '\n';
  std::string name;
  uint64_t number = 1;
  uint64_t held = 0;
  const std::unique_ptr<char[]> chunk(new char[kReadBytes]);
  for (;;) {
    const size_t got = std::fread(chunk.get(), 1, kReadBytes, file.get());
    for (size_t at = 0; at < got;) {
      const void* found = std::memchr(chunk.get() + at, end, got - at);
      const size_t stop = found != nullptr ? static_cast<size_t>(static_cast<const char*>(found) - chunk.get()) : got;
      name.append(chunk.get() + at, stop - at);
      at = stop;
      if (found == nullptr) break;
      ++at;
      held += HeldBytes(name.size());
      if (held > mostBytes) break;
      if (!TakeName(std::move(name), list, nullEnded, number++, names, error)) return ListRead::Refused;
      name.clear();
    }
    if (held > mostBytes || HeldBytes(name.size()) > mostBytes) {
      *error = shown + ": the names of --files-from would hold more than " + ByteCountText(mostBytes) +
               ", the most the memory budget leaves them; give fewer a run (xargs -0 -n 5000)";
      return ListRead::Refused;
    }
    if (got < kReadBytes) break;
  }
  if (std::ferror(file.get())) {
    *error = shown + ": cannot read the names of --files-from: " + std::generic_category().message(errno);
    return ListRead::CannotRead;
  }
  // The last name may lack its end.
  if (!name.empty() && !TakeName(std::move(name), list, nullEnded, number, names, error)) return ListRead::Refused;
  return ListRead::Read;
}

}  // namespace outerglow
