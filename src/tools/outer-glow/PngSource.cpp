// PNG bytes from memory, files and pipes, and the look ahead over the IDAT run.
#include "PngSource.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace outerglow {
namespace {

// A chunk: 4-byte big-endian length, 4-byte type, the data, a 4-byte CRC.
constexpr size_t kChunkHeaderBytes = 8;
constexpr size_t kChunkCrcBytes = 4;
// The largest length a chunk may state, 2^31 - 1; a longer one is damage for libpng to report.
constexpr uint32_t kLargestChunkLength = 0x7FFFFFFF;

uint32_t BigEndian32(const uint8_t* bytes) {
  return uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 | uint32_t{bytes[3]};
}

bool IsImageDataHeader(const uint8_t* header) {
  return std::memcmp(header + 4, "IDAT", 4) == 0 && BigEndian32(header) <= kLargestChunkLength;
}

#if defined(_WIN32)
int64_t Tell(std::FILE* file) { return _ftelli64(file); }
bool SeekTo(std::FILE* file, int64_t offset) { return _fseeki64(file, offset, SEEK_SET) == 0; }
#else
int64_t Tell(std::FILE* file) { return static_cast<int64_t>(ftello(file)); }
bool SeekTo(std::FILE* file, int64_t offset) { return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0; }
#endif

}  // namespace

PngSource::PngSource(const uint8_t* data, size_t size) : data_(data), size_(size) {}

PngSource::PngSource(std::FILE* file) : file_(file) {}

size_t PngSource::ReadUnderlying(uint8_t* out, size_t count) {
  if (file_ == nullptr) {
    const size_t got = std::min(count, size_ - position_);
    if (got > 0) std::memcpy(out, data_ + position_, got);
    position_ += got;
    return got;
  }
  const size_t got = std::fread(out, 1, count, file_);
  if (got < count && std::ferror(file_) != 0 && readErrno_ == 0) readErrno_ = errno != 0 ? errno : EIO;
  return got;
}

size_t PngSource::Read(uint8_t* out, size_t count) {
  size_t got = 0;
  if (heldPosition_ < held_.size()) {
    got = std::min(count, held_.size() - heldPosition_);
    std::memcpy(out, held_.data() + heldPosition_, got);
    heldPosition_ += got;
    if (heldPosition_ == held_.size()) {
      held_.clear();
      held_.shrink_to_fit();
      heldPosition_ = 0;
    }
  }
  if (got < count) got += ReadUnderlying(out + got, count - got);
  // Keep the last 8 bytes served: after libpng's header read they are the first IDAT's header.
  if (got >= sizeof lastServed_) {
    std::memcpy(lastServed_, out + got - sizeof lastServed_, sizeof lastServed_);
  } else if (got > 0) {
    std::memmove(lastServed_, lastServed_ + got, sizeof lastServed_ - got);
    std::memcpy(lastServed_ + sizeof lastServed_ - got, out, got);
  }
  return got;
}

bool PngSource::Seekable() {
  if (file_ == nullptr) return true;
  const int64_t here = Tell(file_);
  return here >= 0 && SeekTo(file_, here);
}

bool PngSource::MeasureImageData(uint64_t mostHeld, uint64_t* imageDataBytes) {
  // libpng stops its header read right after the first IDAT's length and type; should it ever stop
  // elsewhere, nothing is known here and its own checks are all that stand.
  if (!IsImageDataHeader(lastServed_)) {
    *imageDataBytes = UINT64_MAX;
    return true;
  }
  uint64_t total = BigEndian32(lastServed_);
  uint64_t skip = total + kChunkCrcBytes;  // from the current position to the next chunk's header
  uint8_t header[kChunkHeaderBytes];
  if (file_ == nullptr || Seekable()) {
    // Hop from header to header and come back: nothing is held.
    const int64_t start = file_ == nullptr ? static_cast<int64_t>(position_) : Tell(file_);
    int64_t at = start + static_cast<int64_t>(skip);
    for (;;) {
      size_t got = 0;
      if (file_ == nullptr) {
        if (static_cast<uint64_t>(at) <= size_) {
          position_ = static_cast<size_t>(at);
          got = ReadUnderlying(header, sizeof header);
        }
      } else if (SeekTo(file_, at)) {
        got = std::fread(header, 1, sizeof header, file_);
      }
      if (got < sizeof header || !IsImageDataHeader(header)) break;
      const uint32_t length = BigEndian32(header);
      total += length;
      at += static_cast<int64_t>(kChunkHeaderBytes + length + kChunkCrcBytes);
    }
    if (file_ == nullptr) {
      position_ = static_cast<size_t>(start);
    } else {
      std::clearerr(file_);
      if (!SeekTo(file_, start)) readErrno_ = errno != 0 ? errno : EIO;
    }
    *imageDataBytes = total;
    return true;
  }
  // A pipe: read the run ahead, each chunk's rest and the header after it, until a header is no IDAT.
  for (;;) {
    if (held_.size() + skip + kChunkHeaderBytes > mostHeld) return false;
    const size_t before = held_.size();
    held_.resize(before + static_cast<size_t>(skip) + kChunkHeaderBytes);
    const size_t got = ReadUnderlying(held_.data() + before, held_.size() - before);
    held_.resize(before + got);
    if (got < skip + kChunkHeaderBytes) break;
    const uint8_t* next = held_.data() + held_.size() - kChunkHeaderBytes;
    if (!IsImageDataHeader(next)) break;
    total += BigEndian32(next);
    skip = BigEndian32(next) + kChunkCrcBytes;
  }
  *imageDataBytes = total;
  return true;
}

}  // namespace outerglow
