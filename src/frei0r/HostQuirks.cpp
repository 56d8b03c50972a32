// The hosts told apart by a function each one's library exports, looked up in the process.
#include "HostQuirks.h"

#include <dlfcn.h>

#include <cstring>

namespace ogfrei0r {
namespace {

// libavfilter's major version in ffmpeg 5.1, the last whose frei0r frames were seen padded.
constexpr unsigned kLastPaddingAvfilterMajor = 8;

template <typename Function>
Function* Lookup(const char* name) {
  void* found = dlsym(RTLD_DEFAULT, name);
  Function* function = nullptr;
  static_assert(sizeof(function) == sizeof(found));
  std::memcpy(&function, &found, sizeof(found));  // a data pointer to a function pointer, as POSIX has it
  return function;
}

}  // namespace

bool HostCrashesOnNoInstance() { return dlsym(RTLD_DEFAULT, "mlt_factory_init") != nullptr; }

std::string PaddedRowsRefusal(unsigned int width) {
  // avfilter_version() is major << 16 | minor << 8 | micro; av_cpu_max_align() the alignment
  // that ffmpeg's frames give their rows.
  auto* avfilterVersion = Lookup<unsigned()>("avfilter_version");
  auto* maxAlign = Lookup<size_t()>("av_cpu_max_align");
  if (avfilterVersion == nullptr || maxAlign == nullptr) return {};
  if ((avfilterVersion() >> 16) > kLastPaddingAvfilterMajor) return {};
  const size_t align = maxAlign();
  const size_t rowBytes = 4 * size_t{width};
  if (align == 0 || rowBytes % align == 0) return {};
  const size_t multiple = align / 4;
  return "this ffmpeg pads each row of a " + std::to_string(width) + " pixel wide frame to a multiple of " +
         std::to_string(align) + " bytes, which a frei0r filter cannot see: give it a width that is a multiple of " +
         std::to_string(multiple) + " (pad=ceil(iw/" + std::to_string(multiple) + ")*" + std::to_string(multiple) +
         ":ih:color=black@0 before the filter and crop=" + std::to_string(width) +
         ":ih:0:0 after it give the same pixels)";
}

}  // namespace ogfrei0r
