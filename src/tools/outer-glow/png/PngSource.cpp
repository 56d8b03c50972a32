// PNG bytes from memory, files and pipes, and the look ahead over the IDAT run.
#include "png/PngSource.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>

namespace outerglow {
namespace {

// A chunk: 4-byte big-endian length, 4-byte type, the data, a 4-byte CRC.
constexpr size_t kChunkHeaderBytes = 8;
constexpr size_t kChunkCrcBytes = 4;
// The largest length a chunk may state, 2^31 - 1; a longer one is damage for libpng to report.
constexpr uint32_t kLargestChunkLength = 0x7FFFFFFF;
// A pipe's look ahead is read in blocks of 1 MiB, so that it holds no more than has arrived
// (give or take one block) whatever length a chunk states.
constexpr size_t kHeldBlockBytes = size_t{1} << 20;

uint32_t BigEndian32(const uint8_t* bytes) {
  return uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 | uint32_t{bytes[3]};
}

bool IsImageDataHeader(const uint8_t* header) {
  return std::memcmp(header + 4, "IDAT", 4) == 0 && BigEndian32(header) <= kLargestChunkLength;
}

}  // namespace

#if defined(_WIN32)
int64_t Tell(std::FILE* file) { return _ftelli64(file); }
bool SeekTo(std::FILE* file, int64_t offset, int whence) { return _fseeki64(file, offset, whence) == 0; }
#else
int64_t Tell(std::FILE* file) { return static_cast<int64_t>(ftello(file)); }
bool SeekTo(std::FILE* file, int64_t offset, int whence) {
  return fseeko(file, static_cast<off_t>(offset), whence) == 0;
}
#endif

namespace {

#if defined(_WIN32)
// The size of a regular file from its descriptor, or -1.
int64_t RegularFileSize(std::FILE* file) {
  struct _stat64 status;
  if (_fstat64(_fileno(file), &status) != 0 || (status.st_mode & _S_IFMT) != _S_IFREG) return -1;
  return status.st_size;
}
#else
int64_t RegularFileSize(std::FILE* file) {
  struct stat status;
  if (fstat(fileno(file), &status) != 0 || !S_ISREG(status.st_mode)) return -1;
  return static_cast<int64_t>(status.st_size);
}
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

size_t PngSource::ReadHeld(uint8_t* out, size_t count) {
  size_t got = 0;
  while (got < count && heldBlock_ < held_.size()) {
    std::vector<uint8_t>& block = held_[heldBlock_];
    const size_t step = std::min(count - got, block.size() - heldPosition_);
    std::memcpy(out + got, block.data() + heldPosition_, step);
    got += step;
    heldPosition_ += step;
    if (heldPosition_ == block.size()) {
      heldBytes_ -= block.size();
      std::vector<uint8_t>().swap(block);  // served: its memory goes at once
      ++heldBlock_;
      heldPosition_ = 0;
    }
  }
  if (heldBlock_ == held_.size()) {
    held_.clear();
    heldBlock_ = 0;
  }
  return got;
}

size_t PngSource::Read(uint8_t* out, size_t count) {
  size_t got = ReadHeld(out, count);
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

uint32_t PngSource::LastHeaderLength() const { return BigEndian32(lastServed_); }

bool PngSource::MeasuresInPlace() {
  if (file_ == nullptr) return true;
  if (seekable_ < 0) {
    const int64_t here = Tell(file_);
    seekable_ = here >= 0 && SeekTo(file_, here) ? 1 : 0;
  }
  return seekable_ == 1;
}

uint64_t PngSource::BytesLeft() {
  if (file_ == nullptr) return size_ - position_;
  const int64_t here = Tell(file_);
  int64_t end = RegularFileSize(file_);
  if (end < 0) {
    // A seekable file that is not a regular one (a device): its end is where seeking ends.
    if (!SeekTo(file_, 0, SEEK_END)) return UINT64_MAX;
    end = Tell(file_);
    if (!SeekTo(file_, here)) readErrno_ = errno != 0 ? errno : EIO;
  }
  return here >= 0 && end >= here ? static_cast<uint64_t>(end - here) : 0;
}

bool PngSource::MeasureImageData(uint64_t mostHeld, uint64_t* imageDataBytes) {
  // libpng stops its header read right after the first IDAT's length and type; should it ever stop
  // elsewhere, nothing is known here and its own checks are all that stand.
  if (!IsImageDataHeader(lastServed_)) {
    *imageDataBytes = UINT64_MAX;
    return true;
  }
  if (MeasuresInPlace()) return MeasureSeekable(imageDataBytes);
  return MeasurePipe(mostHeld, imageDataBytes);
}

bool PngSource::MeasureSeekable(uint64_t* imageDataBytes) {
  // Hop from header to header and come back: nothing is held. A chunk counts only the data bytes
  // that lie before the end of the input, whatever it states.
  const int64_t start = file_ == nullptr ? static_cast<int64_t>(position_) : Tell(file_);
  const uint64_t left = BytesLeft();
  const uint64_t end = left == UINT64_MAX ? UINT64_MAX : static_cast<uint64_t>(start) + left;
  uint64_t stated = BigEndian32(lastServed_);
  uint64_t total = std::min(stated, left);
  uint64_t at = static_cast<uint64_t>(start) + stated + kChunkCrcBytes;  // the next chunk's header
  uint8_t header[kChunkHeaderBytes];
  while (at < end && end - at >= kChunkHeaderBytes) {
    size_t got = 0;
    if (file_ == nullptr) {
      position_ = static_cast<size_t>(at);
      got = ReadUnderlying(header, sizeof header);
    } else if (SeekTo(file_, static_cast<int64_t>(at))) {
      got = std::fread(header, 1, sizeof header, file_);
    }
    if (got < sizeof header || !IsImageDataHeader(header)) break;
    stated = BigEndian32(header);
    total += std::min(stated, end - at - kChunkHeaderBytes);
    at += kChunkHeaderBytes + stated + kChunkCrcBytes;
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

uint64_t PngSource::Hold(uint64_t count) {
  uint64_t read = 0;
  while (read < count) {
    const size_t step = static_cast<size_t>(std::min<uint64_t>(count - read, kHeldBlockBytes));
    try {
      held_.emplace_back(step);
    } catch (const std::bad_alloc&) {
      outOfMemory_ = true;
      break;
    }
    std::vector<uint8_t>& block = held_.back();
    const size_t got = ReadUnderlying(block.data(), step);
    block.resize(got);
    heldBytes_ += got;
    read += got;
    if (got < step) break;
  }
  return read;
}

bool PngSource::MeasurePipe(uint64_t mostHeld, uint64_t* imageDataBytes) {
  // Read the run ahead: each chunk's data and CRC, then the header after it, until a header is
  // no IDAT or the input ends. Only what arrived is held and counted.
  uint64_t stated = BigEndian32(lastServed_);
  uint64_t total = 0;
  for (;;) {
    const uint64_t rest = stated + kChunkCrcBytes;
    const uint64_t got = Hold(std::min(rest, mostHeld - std::min(mostHeld, heldBytes_) + 1));
    if (outOfMemory_ || heldBytes_ > mostHeld) return false;
    total += std::min(stated, got);
    if (got < rest) break;
    uint8_t header[kChunkHeaderBytes];
    const size_t before = held_.size();
    const uint64_t headerBytes = Hold(kChunkHeaderBytes);
    if (outOfMemory_) return false;
    if (headerBytes < kChunkHeaderBytes) break;
    std::memcpy(header, held_.back().data(), sizeof header);
    if (held_.size() != before + 1 || !IsImageDataHeader(header)) break;
    stated = BigEndian32(header);
  }
  *imageDataBytes = total;
  return true;
}

}  // namespace outerglow
