// The bytes of a PNG as libpng asks for them: from memory, a seekable file, or a pipe, with a
// look ahead over the run of IDAT chunks so that the image data's size is known before any pixel
// memory is taken. A pipe cannot seek: the run is read ahead into memory and served from there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace outerglow {

class PngSource {
 public:
  PngSource(const uint8_t* data, size_t size);
  explicit PngSource(std::FILE* file);  // not owned; seekable or not

  // Up to `count` bytes; fewer only at the end of the input or on a read error (see readErrno).
  size_t Read(uint8_t* out, size_t count);
  // The errno of a failed read, 0 while every read succeeded or merely reached the end.
  int readErrno() const { return readErrno_; }

  // Once libpng has read up to the first IDAT chunk's header (the last 8 bytes served): the data
  // bytes of every IDAT chunk in the run that starts there, the reading position left as it was.
  // A pipe's run is held in memory, at most `mostHeld` bytes of it; false when it is longer.
  bool MeasureImageData(uint64_t mostHeld, uint64_t* imageDataBytes);

 private:
  size_t ReadUnderlying(uint8_t* out, size_t count);
  bool Seekable();

  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
  size_t position_ = 0;  // in data_
  std::FILE* file_ = nullptr;
  int readErrno_ = 0;
  std::vector<uint8_t> held_;  // read ahead from a pipe, served before the pipe's next bytes
  size_t heldPosition_ = 0;
  uint8_t lastServed_[8] = {};
};

}  // namespace outerglow
