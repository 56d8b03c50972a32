// The bytes of a PNG as libpng asks for them: from memory, a seekable file, or a pipe, with a
// look ahead over the run of IDAT chunks so that the image data's size is known before any pixel
// memory is taken. Every length a chunk states is capped by the bytes really there: a file's by
// its size, a pipe's by what has arrived. A pipe cannot seek: its run is read ahead into memory,
// which grows only as bytes arrive, and served from there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace outerglow {

// A file's reading position in 64 bits on every platform, -1 when it has none; and a move of it.
int64_t Tell(std::FILE* file);
bool SeekTo(std::FILE* file, int64_t offset, int whence = SEEK_SET);

class PngSource {
 public:
  PngSource(const uint8_t* data, size_t size);
  explicit PngSource(std::FILE* file);  // not owned; seekable or not

  // Up to `count` bytes; fewer only at the end of the input or on a read error (see readErrno).
  size_t Read(uint8_t* out, size_t count);
  // The errno of a failed read, 0 while every read succeeded or merely reached the end.
  int readErrno() const { return readErrno_; }

  // Whether the image data can be measured without holding it (memory, or a file that seeks).
  bool MeasuresInPlace();

  // Once libpng has read up to the first IDAT chunk's header (the last 8 bytes served): the data
  // bytes that the run of IDAT chunks starting there really holds, the reading position left as
  // it was. A pipe's run is held in memory, at most `mostHeld` bytes of it; false when it is
  // longer, or when there is no memory to hold it (see outOfMemory).
  bool MeasureImageData(uint64_t mostHeld, uint64_t* imageDataBytes);
  bool outOfMemory() const { return outOfMemory_; }
  // The length stated by the chunk header served last: once libpng has read up to the image data,
  // the first IDAT's.
  uint32_t LastHeaderLength() const;

 private:
  size_t ReadUnderlying(uint8_t* out, size_t count);
  size_t ReadHeld(uint8_t* out, size_t count);
  // The bytes from the current position to the end of the input, if it seeks; else UINT64_MAX.
  uint64_t BytesLeft();
  bool MeasureSeekable(uint64_t* imageDataBytes);
  bool MeasurePipe(uint64_t mostHeld, uint64_t* imageDataBytes);
  // Reads `count` more bytes of the pipe into the held blocks, a block at a time as they arrive;
  // the number read, fewer at the end of the input.
  uint64_t Hold(uint64_t count);

  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
  size_t position_ = 0;  // in data_
  std::FILE* file_ = nullptr;
  int seekable_ = -1;  // -1 until asked
  int readErrno_ = 0;
  bool outOfMemory_ = false;
  // Read ahead from a pipe, in blocks, served before the pipe's next bytes; each block is freed
  // once served.
  std::vector<std::vector<uint8_t>> held_;
  size_t heldBlock_ = 0;
  size_t heldPosition_ = 0;  // in held_[heldBlock_]
  uint64_t heldBytes_ = 0;   // all held blocks together
  uint8_t lastServed_[8] = {};
};

}  // namespace outerglow
