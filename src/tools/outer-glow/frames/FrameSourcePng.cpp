// PNG files and PNG streams as frames.
#include "frames/FrameSourcePng.h"

#include <png.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/Platform.h"
#include "png/PngSource.h"
#include "platform/PrintableName.h"

namespace outerglow {
namespace {

namespace fs = std::filesystem;

// A chunk: 4-byte big-endian length, 4-byte type, the data, a 4-byte CRC.
constexpr size_t kSignatureBytes = 8;
constexpr uint32_t kIhdrLength = 13;
// The largest length a chunk may state, 2^31 - 1.
constexpr uint32_t kLargestChunkLength = 0x7FFFFFFF;

uint32_t BigEndian32(const uint8_t* bytes) {
  return uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 | uint32_t{bytes[3]};
}

// Samples a pixel of each PNG colour type has (grey, -, RGB, palette, grey + alpha, -, RGBA).
int ChannelsOfColourType(uint8_t colourType) {
  static constexpr int kChannels[] = {1, 0, 3, 1, 2, 0, 4};
  return colourType < 7 ? kChannels[colourType] : 0;
}

// Appends `count` bytes of the stream to `bytes` a block at a time, as they arrive: a length
// that a chunk states takes no more memory than the bytes really there. False when it ends first.
bool ReadOnto(std::FILE* file, uint64_t count, std::vector<uint8_t>* bytes) {
  constexpr uint64_t kBlockBytes = uint64_t{1} << 20;
  while (count > 0) {
    const size_t step = static_cast<size_t>(std::min(count, kBlockBytes));
    const size_t at = bytes->size();
    bytes->resize(at + step);
    const size_t got = std::fread(bytes->data() + at, 1, step, file);
    if (got != step) {
      bytes->resize(at + got);
      return false;
    }
    count -= step;
  }
  return true;
}

// Moves `count` bytes on in a file that seeks; past its end the next read finds nothing.
bool SkipBytes(std::FILE* file, uint64_t count) {
#if defined(_WIN32)
  return _fseeki64(file, static_cast<int64_t>(count), SEEK_CUR) == 0;
#else
  return fseeko(file, static_cast<off_t>(count), SEEK_CUR) == 0;
#endif
}

// True when the next bytes of `file` are a PNG signature.
bool SignatureFollows(std::FILE* file) {
  uint8_t signature[kSignatureBytes];
  return std::fread(signature, 1, kSignatureBytes, file) == kSignatureBytes &&
         png_sig_cmp(signature, 0, kSignatureBytes) == 0;
}

// Reads past `count` bytes of the stream a block at a time, holding none. False when it ends first.
bool ReadPast(std::FILE* file, uint64_t count) {
  uint8_t block[16 * 1024];
  while (count > 0) {
    const size_t step = static_cast<size_t>(std::min<uint64_t>(count, sizeof block));
    if (std::fread(block, 1, step, file) != step) return false;
    count -= step;
  }
  return true;
}

enum class ChunkRun { Complete, Short, TooLong, NotAdmitted, RefusedAlone };

// The rest of an image that was refused alone, up to and with IEND, read past and not held, so
// that the stream stands at the next image; `consumed` bytes of it are read. The bound an admitted
// image has holds: chunks past all that its rows' image data may take end the stream.
ChunkRun ReadPastTheEnd(std::FILE* file, uint64_t mostHeld, uint64_t consumed) {
  for (;;) {
    uint8_t head[8];
    if (std::fread(head, 1, sizeof head, file) != sizeof head) return ChunkRun::Short;
    const uint32_t length = BigEndian32(head);
    consumed += sizeof head;
    if (length > kLargestChunkLength) return ChunkRun::Short;
    if (consumed + length + 4 > mostHeld) return ChunkRun::TooLong;
    if (!ReadPast(file, uint64_t{length} + 4)) return ChunkRun::Short;
    consumed += uint64_t{length} + 4;
    if (std::memcmp(head + 4, "IEND", 4) == 0) return ChunkRun::Complete;
  }
}

// The chunks of one PNG after its signature, up to and with IEND, appended to `bytes`: no byte
// of the next image is read. Once IHDR is known the image is admitted with all that the rest may
// hold (MostHeldImageData of its rows, room reserved at once so that growing never copies), and
// no more is read (an image refused alone is read past, RefusedAlone); a first chunk that is no
// IHDR of a size the host takes ends the run for the decoder to report.
ChunkRun ReadChunksToTheEnd(std::FILE* file, PixelAdmission& admission, std::vector<uint8_t>* bytes,
                            std::string* error) {
  uint64_t mostHeld = 0;
  for (;;) {
    const size_t at = bytes->size();
    if (!ReadOnto(file, 8, bytes)) return ChunkRun::Short;
    const uint32_t length = BigEndian32(bytes->data() + at);
    const bool first = at == kSignatureBytes;
    const bool header = std::memcmp(bytes->data() + at + 4, "IHDR", 4) == 0 && length == kIhdrLength;
    if (length > kLargestChunkLength || (first && !header)) return ChunkRun::Short;
    if (!first && bytes->size() + length + 4 > mostHeld) return ChunkRun::TooLong;
    if (!ReadOnto(file, uint64_t{length} + 4, bytes)) return ChunkRun::Short;
    if (first) {
      const uint8_t* ihdr = bytes->data() + at + 8;
      const uint32_t width = BigEndian32(ihdr);
      const uint32_t height = BigEndian32(ihdr + 4);
      const auto takes = [](uint32_t side) { return side > 0 && side <= static_cast<uint32_t>(kMaxLayerSide); };
      if (!takes(width) || !takes(height)) return ChunkRun::Short;
      const int channels = ChannelsOfColourType(ihdr[9]);
      mostHeld = MostHeldImageData(
          FilteredImageBytes(width, height, channels == 0 ? 4 : channels, std::max<int>(ihdr[8], 1), ihdr[12] != 0));
      // In input order, under the stream's lock: a frame waiting for its turn in the output never
      // holds the budget that an earlier one waits for.
      if (!admission.Admit(width, height, mostHeld, error)) {
        if (!admission.RefusedThisImageAlone()) return ChunkRun::NotAdmitted;
        const ChunkRun past = ReadPastTheEnd(file, mostHeld, bytes->size());
        return past == ChunkRun::Complete ? ChunkRun::RefusedAlone : ChunkRun::NotAdmitted;
      }
      bytes->reserve(static_cast<size_t>(mostHeld));
    }
    if (std::memcmp(bytes->data() + at + 4, "IEND", 4) == 0) return ChunkRun::Complete;
  }
}

}  // namespace

FrameRead PngFilesSource::Next(minihost::RgbaImage* layer, PixelAdmission& admission, SourceFrame* frame,
                               std::string* error) {
  const size_t index = next_.fetch_add(1);
  if (index >= paths_.size()) return FrameRead::End;
  frame->index = index;
  frame->name = paths_[index] == "-" ? std::string("standard input") : PrintableName(paths_[index]);
  // A batch writes one result per input: a file of several images would lose all but its first.
  if (paths_.size() > 1 && paths_[index] != "-" && PngStreamSource::HoldsSeveralImages(paths_[index])) {
    *error = "holds several PNGs back to back, and a batch writes one result per input: give it as the only "
             "input to render each of them";
    return FrameRead::Failed;
  }
  return ReadPng(paths_[index], layer, error, &admission, &frame->notes) ? FrameRead::Frame : FrameRead::Failed;
}

bool PngStreamSource::IsStreamInput(const std::string& path) {
  if (path == "-") return true;
  std::error_code status;
  const fs::file_type type = fs::status(fs::u8path(path), status).type();
  return !status && (type == fs::file_type::fifo || type == fs::file_type::socket ||
                     type == fs::file_type::character);
}

bool PngStreamSource::HoldsSeveralImages(const std::string& path) {
  std::FILE* file = OpenFile(path, "rb");
  if (file == nullptr) return false;
  bool several = false;
  if (SignatureFollows(file)) {
    uint8_t header[8];  // a chunk's length and type
    while (std::fread(header, 1, sizeof header, file) == sizeof header) {
      const uint32_t length = BigEndian32(header);
      if (length > kLargestChunkLength || !SkipBytes(file, uint64_t{length} + 4)) break;
      if (std::memcmp(header + 4, "IEND", 4) == 0) {
        several = SignatureFollows(file);
        break;
      }
    }
  }
  std::fclose(file);
  return several;
}

PngStreamSource::~PngStreamSource() {
  if (file_ != nullptr && file_ != stdin) std::fclose(file_);
}

void PngStreamSource::Stop() {
  std::lock_guard<std::mutex> lock(mutex_);
  ended_ = true;
}

std::string PngStreamSource::FrameName(size_t index) const {
  return (path_ == "-" ? std::string("standard input") : PrintableName(path_)) + ", image " +
         std::to_string(index + 1);
}

FrameRead PngStreamSource::Next(minihost::RgbaImage* layer, PixelAdmission& admission, SourceFrame* frame,
                                std::string* error) {
  // A pipe's image bytes are taken from it in turn, admitted as its header arrives, and decoded
  // beside the others'.
  std::vector<uint8_t> bytes;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (ended_) return FrameRead::End;
    frame->index = next_;
    frame->name = FrameName(next_);
    const std::string inputName = path_ == "-" ? std::string("standard input") : PrintableName(path_);
    if (!opened_) {
      opened_ = true;
      file_ = OpenStreamInput(path_);
      if (file_ == nullptr) {
        ended_ = true;
        frame->name = inputName;
        *error = "cannot open: " + std::generic_category().message(errno);
        return FrameRead::Failed;
      }
      seekable_ = PngSource(file_).MeasuresInPlace();
    }
    bytes.resize(kSignatureBytes);
    const size_t got = std::fread(bytes.data(), 1, kSignatureBytes, file_);
    const bool readFailed = std::ferror(file_) != 0;
    if (got == 0 && !readFailed && next_ > 0) {
      ended_ = true;
      return FrameRead::End;
    }
    if (readFailed || got < kSignatureBytes || png_sig_cmp(bytes.data(), 0, kSignatureBytes) != 0) {
      ended_ = true;
      frame->name = inputName;
      *error = readFailed  ? "cannot read: " + std::generic_category().message(errno)
               : next_ == 0 ? std::string("not a PNG file")
                            : "the bytes after image " + std::to_string(next_) + " are not a PNG";
      return FrameRead::Failed;
    }
    ++next_;
    // A file given as standard input is decoded from it in place, its image data measured by
    // seeking as any file's is, before its admission.
    if (seekable_) {
      const int64_t start = Tell(file_);
      if (ReadPngAfterSignature(file_, layer, error, &admission, &frame->notes)) return FrameRead::Frame;
      // An image refused alone is read past from its start, its chunks bounded by the file's size.
      if (admission.RefusedThisImageAlone() && start >= 0 && SeekTo(file_, start) &&
          ReadPastTheEnd(file_, UINT64_MAX, 0) == ChunkRun::Complete) {
        return FrameRead::FailedAlone;
      }
      ended_ = true;
      return FrameRead::Failed;
    }
    const ChunkRun run = ReadChunksToTheEnd(file_, admission, &bytes, error);
    if (run == ChunkRun::RefusedAlone) return FrameRead::FailedAlone;
    if (run == ChunkRun::NotAdmitted) {
      ended_ = true;
      return FrameRead::Failed;
    }
    if (run == ChunkRun::TooLong) {
      ended_ = true;
      *error = "damaged PNG: the image data is far longer than its header's pixels need";
      return FrameRead::Failed;
    }
    if (std::ferror(file_) != 0) {
      ended_ = true;
      *error = "cannot read: " + std::generic_category().message(errno);
      return FrameRead::Failed;
    }
    // A short image is decoded as far as it goes, for libpng to say what is missing.
    if (run == ChunkRun::Short) ended_ = true;
  }
  return DecodePng(bytes.data(), bytes.size(), layer, error, &admission, &frame->notes) ? FrameRead::Frame
                                                                                        : FrameRead::Failed;
}

}  // namespace outerglow
