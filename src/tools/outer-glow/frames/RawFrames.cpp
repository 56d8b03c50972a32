// Raw frames read whole into the layer and written whole from the result.
#include "frames/RawFrames.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <vector>

#include "BlockRecycler.h"
#include "frames/StdoutInTurn.h"
#include "platform/Platform.h"
#include "platform/PrintableName.h"

namespace outerglow {
namespace {

using minihost::kBytesPerPixel;

std::string ErrnoText(int code) { return std::generic_category().message(code); }

// A frame's bytes, `first` already taken, into `pixels`, a block at a time, each block's whole
// pixels converted from `from` to `to` as soon as it is read, while it is in the cache. Memory an
// earlier frame left to be kept is read into as it is. Otherwise the whole frame's room is
// reserved at once (so that growing never copies) but only touched a block at a time as the bytes
// arrive, so that a stream that ends early holds no more memory than the bytes that were there.
// The count read.
size_t ReadFrameBytes(std::FILE* file, uint8_t first, size_t frameBytes, minihost::PixelOrder from,
                      minihost::PixelOrder to, std::vector<uint8_t>* pixels) {
  constexpr size_t kBlockBytes = size_t{1} << 20;
  *pixels = minihost::TakeKeptBytes(frameBytes);
  const bool kept = pixels->size() == frameBytes;
  if (!kept) {
    pixels->clear();
    minihost::ReserveBytes(pixels, frameBytes);
    pixels->resize(1);
  }
  (*pixels)[0] = first;
  size_t have = 1;
  size_t converted = 0;
  while (have < frameBytes) {
    const size_t step = std::min(kBlockBytes, frameBytes - have);
    if (!kept) pixels->resize(have + step);
    const size_t got = std::fread(pixels->data() + have, 1, step, file);
    have += got;
    const size_t whole = have - have % kBytesPerPixel;
    minihost::ConvertPixels(pixels->data() + converted, (whole - converted) / kBytesPerPixel, from, to);
    converted = whole;
    if (got < step) break;
  }
  pixels->resize(have);
  return have;
}

}  // namespace

RawFrameSource::RawFrameSource(std::string path, RawSize size, PixelFormat format, bool hostLayout)
    : path_(std::move(path)), size_(size), format_(format), hostLayout_(hostLayout) {}

RawFrameSource::~RawFrameSource() {
  // Standard input belongs to the process, so only a file opened here is closed.
  if (file_ != nullptr && file_ != stdin) std::fclose(file_);
}

void RawFrameSource::Stop() {
  // Next holds this lock while it reads, so a stop waits for a frame being read; the call after it
  // gets End.
  std::lock_guard<std::mutex> lock(mutex_);
  ended_ = true;
}

std::string RawFrameSource::InputName() const {
  return path_ == "-" ? std::string("standard input") : PrintableName(path_);
}

FrameRead RawFrameSource::Next(minihost::RgbaImage* layer, PixelAdmission& admission, SourceFrame* frame,
                               std::string* error) {
  // Both sides are at most kMaxLayerSide (the option's range): the frame's bytes fit size_t.
  const size_t pixels = static_cast<size_t>(size_.width) * static_cast<size_t>(size_.height);
  const size_t frameBytes = kBytesPerPixel * pixels;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (ended_) return FrameRead::End;
    frame->index = next_;
    frame->name = InputName() + ", frame " + std::to_string(next_ + 1);
    if (!opened_) {
      opened_ = true;
      file_ = OpenStreamInput(path_);
      if (file_ == nullptr) {
        ended_ = true;
        frame->name = InputName();
        *error = "cannot open: " + ErrnoText(errno);
        return FrameRead::Failed;
      }
    }
    // The end of the input, found before anything is reserved for a frame that is not there.
    const int first = std::fgetc(file_);
    if (first == EOF) {
      ended_ = true;
      if (std::ferror(file_) == 0) return FrameRead::End;
      *error = "cannot read: " + ErrnoText(errno);
      return FrameRead::Failed;
    }
    if (!admission.Admit(static_cast<uint32_t>(size_.width), static_cast<uint32_t>(size_.height), 0, error)) {
      ended_ = true;
      return FrameRead::Failed;
    }
    layer->width = size_.width;
    layer->height = size_.height;
    const size_t got = ReadFrameBytes(file_, static_cast<uint8_t>(first), frameBytes, Order(),
                                      hostLayout_ ? minihost::PixelOrder::Argb : Order(), &layer->pixels);
    if (got < frameBytes) {
      ended_ = true;
      *error = std::ferror(file_) != 0 ? "cannot read: " + ErrnoText(errno)
                                       : "ends " + std::to_string(got) + " bytes into frame " +
                                             std::to_string(next_ + 1) + ", which needs " +
                                             std::to_string(frameBytes) + " bytes (" + std::to_string(size_.width) +
                                             " x " + std::to_string(size_.height) + " x 4)";
      return FrameRead::Failed;
    }
    ++next_;
  }
  return FrameRead::Frame;
}

minihost::PixelOrder RawFrameSource::Order() const { return format_; }

RawFrameSink::RawFrameSink() {
  SetBinaryMode(stdout);
  WidenPipe(stdout);
}

std::string RawFrameSink::Name(size_t index) const {
  return "standard output, frame " + std::to_string(index + 1);
}

bool RawFrameSink::Write(size_t index, const FrameResult& result, std::vector<uint8_t>*, std::string* error) {
  // The pixels go out as they are, with no encoding, so the scratch memory is unused.
  return WriteStdoutInTurn(order_, index, result.image.pixels, false, error);
}

bool RawFrameSink::WritePixels(size_t index, const uint8_t* pixels, size_t count, std::string* error) {
  return WriteStdoutInTurn(order_, index, pixels, count, false, error);
}

}  // namespace outerglow
