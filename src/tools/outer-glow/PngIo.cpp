// libpng behind the functions of PngIo.h, and the temporary-file-and-rename write.
//
// libpng reports errors by longjmp back to the setjmp in the calling function. A longjmp that
// skips a destructor is undefined, so the functions that call setjmp create no object with a
// destructor after it: every buffer they fill belongs to the caller, and every libpng callback
// keeps only plain values alive while it may raise an error.
#include "PngIo.h"

#include <png.h>

#include <atomic>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <system_error>

#include "Platform.h"

namespace outerglow {
namespace {

namespace fs = std::filesystem;

// The largest width or height a PNG file can state, 2^31 - 1.
constexpr png_uint_32 kPngLargestSide = 0x7FFFFFFF;

// The most that deflate can expand its input (its longest match, 258 bytes, costs at least two bits).
constexpr uint64_t kDeflateMostExpansion = 1032;

// Room for libpng's error text, which it keeps short.
constexpr size_t kErrorTextCapacity = 200;

struct PngErrorText {
  char text[kErrorTextCapacity];
};

void StoreErrorAndJump(png_structp png, png_const_charp message) {
  auto* error = static_cast<PngErrorText*>(png_get_error_ptr(png));
  std::snprintf(error->text, sizeof error->text, "%s", message);
  png_longjmp(png, 1);
}

// Warnings (unknown chunks, odd colour profiles) do not stop a read; the tool keeps quiet about them.
void IgnoreWarning(png_structp, png_const_charp) {}

struct MemoryReader {
  const uint8_t* data;
  size_t size;
  size_t position;
};

void ReadFromMemory(png_structp png, png_bytep out, size_t count) {
  auto* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
  if (count > reader->size - reader->position) png_error(png, "the file ends too early");
  std::memcpy(out, reader->data + reader->position, count);
  reader->position += count;
}

struct MemoryWriter {
  std::vector<uint8_t>* out;
};

void WriteToMemory(png_structp png, png_bytep data, size_t count) {
  auto* writer = static_cast<MemoryWriter*>(png_get_io_ptr(png));
  bool grown = true;
  try {
    writer->out->insert(writer->out->end(), data, data + count);
  } catch (...) {
    grown = false;
  }
  // Raised outside the handler: leaving a catch block by longjmp would strand the exception.
  if (!grown) png_error(png, "not enough memory to encode the image");
}

void FlushNothing(png_structp) {}

std::string ErrnoText(int code) { return std::generic_category().message(code); }

// The libpng reading steps; returns through longjmp to DecodePng's setjmp on any error.
void ReadImage(png_structp png, png_infop info, size_t inputBytes, minihost::RgbaImage* image, bool* tooLarge,
               uint32_t* fileWidth, uint32_t* fileHeight) {
  png_read_info(png, info);
  *fileWidth = png_get_image_width(png, info);
  *fileHeight = png_get_image_height(png, info);
  if (*fileWidth > static_cast<uint32_t>(kMaxLayerSide) || *fileHeight > static_cast<uint32_t>(kMaxLayerSide)) {
    *tooLarge = true;
    return;
  }
  // Deflate expands at most 1032-fold, so image data stated in fewer bytes than that allows is a
  // damaged (or hostile) file: refuse it before taking memory for pixels it cannot hold. Halving
  // the file's raw row bytes keeps the bound below what interlaced passes need too.
  const uint64_t rawBytesAtLeast = uint64_t{png_get_rowbytes(png, info)} * *fileHeight / 2;
  if (rawBytesAtLeast > kDeflateMostExpansion * inputBytes) png_error(png, "the image data is too short for its size");
  // Every colour type and depth to 8-bit RGBA: palette and low-depth grey expand, tRNS becomes
  // alpha, 16-bit samples are scaled with rounding, grey is copied into R, G and B, and images
  // without alpha get an opaque alpha byte after the colour.
  png_set_expand(png);
  png_set_scale_16(png);
  png_set_gray_to_rgb(png);
  png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != size_t{*fileWidth} * 4) png_error(png, "unexpected row layout");

  image->width = static_cast<int32_t>(*fileWidth);
  image->height = static_cast<int32_t>(*fileHeight);
  const size_t rowBytes = size_t{*fileWidth} * 4;
  bool allocated = true;
  try {
    image->pixels.assign(rowBytes * *fileHeight, 0);
  } catch (const std::bad_alloc&) {
    allocated = false;
  }
  // Raised outside the handler: leaving a catch block by longjmp would strand the exception.
  if (!allocated) png_error(png, "not enough memory for the pixels");
  // Interlaced images come in several passes, each refining the same rows in place.
  for (int pass = 0; pass < passes; ++pass) {
    for (uint32_t y = 0; y < *fileHeight; ++y) png_read_row(png, image->pixels.data() + rowBytes * y, nullptr);
  }
  png_read_end(png, nullptr);
}

}  // namespace

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* bytes, std::string* error) {
  bytes->clear();
  const bool fromStdin = path == "-";
  std::FILE* file = stdin;
  if (fromStdin) {
    SetBinaryMode(stdin);
  } else {
    std::error_code status;
    if (fs::is_directory(fs::u8path(path), status)) {
      *error = "is a folder, not a PNG file";
      return false;
    }
    file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
      *error = "cannot open: " + ErrnoText(errno);
      return false;
    }
  }
  // Chunked reads serve pipes, whose size is unknown, as well as files.
  constexpr size_t kChunk = size_t{1} << 16;  // 64 KiB per read
  bool ok = true;
  for (;;) {
    const size_t before = bytes->size();
    bytes->resize(before + kChunk);
    const size_t got = std::fread(bytes->data() + before, 1, kChunk, file);
    bytes->resize(before + got);
    if (got < kChunk) {
      if (std::ferror(file) != 0) {
        *error = "cannot read: " + ErrnoText(errno);
        ok = false;
      }
      break;
    }
  }
  if (!fromStdin) std::fclose(file);
  return ok;
}

bool DecodePng(const uint8_t* data, size_t size, minihost::RgbaImage* image, std::string* error) {
  constexpr size_t kSignatureBytes = 8;
  if (size < kSignatureBytes || png_sig_cmp(data, 0, kSignatureBytes) != 0) {
    *error = "not a PNG file";
    return false;
  }
  PngErrorText errorText{};
  MemoryReader reader{data, size, 0};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &errorText, StoreErrorAndJump, IgnoreWarning);
  if (png == nullptr) {
    *error = "not enough memory to decode";
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    *error = "not enough memory to decode";
    return false;
  }
  // Plain values only below: they live on when libpng jumps back here.
  bool tooLarge = false;
  uint32_t fileWidth = 0;
  uint32_t fileHeight = 0;
  if (setjmp(png_jmpbuf(png)) != 0) {
    png_destroy_read_struct(&png, &info, nullptr);
    image->pixels.clear();
    *error = std::string("damaged PNG: ") + errorText.text;
    return false;
  }
  png_set_read_fn(png, &reader, ReadFromMemory);
  // libpng's own size limit would stop large images with a terse message; ReadImage checks the
  // host's limit itself, before any pixel memory is taken.
  png_set_user_limits(png, kPngLargestSide, kPngLargestSide);
  ReadImage(png, info, size, image, &tooLarge, &fileWidth, &fileHeight);
  png_destroy_read_struct(&png, &info, nullptr);
  if (tooLarge) {
    *error = "is " + std::to_string(fileWidth) + " x " + std::to_string(fileHeight) +
             " pixels; the host renders layers of at most " + std::to_string(kMaxLayerSide) +
             " pixels on a side";
    return false;
  }
  return true;
}

bool ReadPng(const std::string& path, minihost::RgbaImage* image, std::string* error) {
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(path, &bytes, error)) return false;
  return DecodePng(bytes.data(), bytes.size(), image, error);
}

bool EncodePng(const minihost::RgbaImage& image, PngCompression compression, std::vector<uint8_t>* out,
               std::string* error) {
  out->clear();
  if (image.width <= 0 || image.height <= 0 ||
      image.pixels.size() != size_t{static_cast<uint32_t>(image.width)} * static_cast<uint32_t>(image.height) * 4) {
    *error = "the image to encode is empty or malformed";
    return false;
  }
  PngErrorText errorText{};
  MemoryWriter writer{out};
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &errorText, StoreErrorAndJump, IgnoreWarning);
  if (png == nullptr) {
    *error = "not enough memory to encode";
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    *error = "not enough memory to encode";
    return false;
  }
  if (setjmp(png_jmpbuf(png)) != 0) {
    png_destroy_write_struct(&png, &info);
    out->clear();
    *error = std::string("cannot encode: ") + errorText.text;
    return false;
  }
  png_set_write_fn(png, &writer, WriteToMemory, FlushNothing);
  png_set_IHDR(png, info, static_cast<uint32_t>(image.width), static_cast<uint32_t>(image.height), 8,
               PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (compression == PngCompression::Fast) {
    // zlib level 1 with the Up filter: a glow is one colour with smooth alpha, so rows differ
    // little from the row above and the cheapest settings already compress it well.
    png_set_compression_level(png, 1);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
  } else {
    png_set_compression_level(png, 9);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_ALL_FILTERS);
  }
  png_write_info(png, info);
  const size_t rowBytes = size_t{static_cast<uint32_t>(image.width)} * 4;
  for (int32_t y = 0; y < image.height; ++y) {
    // libpng's row pointer is not const-qualified, but writing only reads the row.
    png_write_row(png, const_cast<png_bytep>(image.pixels.data() + rowBytes * static_cast<uint32_t>(y)));
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

bool WriteFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error) {
  if (path == "-") {
    SetBinaryMode(stdout);
    if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() || std::fflush(stdout) != 0) {
      *error = "cannot write to standard output: " + ErrnoText(errno);
      return false;
    }
    return true;
  }
  const fs::path target = fs::u8path(path);
  std::error_code status;
  if (fs::is_directory(target, status)) {
    *error = "is a folder";
    return false;
  }
  // A short hidden name that no other writer uses: this process's id and a counter shared by its
  // threads. It does not grow with the target's name, so names near the system's limit still work.
  static std::atomic<uint32_t> counter{0};
  const fs::path temporary = target.parent_path() / (std::string(kTemporaryPrefix) + std::to_string(ProcessId()) +
                                                     "-" + std::to_string(counter++) + ".tmp");
  const std::string temporaryName = temporary.string();

  std::FILE* file = std::fopen(temporaryName.c_str(), "wb");
  if (file == nullptr) {
    const std::string folder = target.has_parent_path() ? target.parent_path().string() : std::string(".");
    *error = "cannot create a file in " + folder + ": " + ErrnoText(errno);
    return false;
  }
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  ok = std::fflush(file) == 0 && ok;
  int savedErrno = errno;
  ok = std::fclose(file) == 0 && ok;
  if (!ok) {
    if (savedErrno == 0) savedErrno = errno;
    fs::remove(temporary, status);
    *error = "cannot write: " + ErrnoText(savedErrno);
    return false;
  }
  // Within one folder a rename replaces the old file in one step.
  fs::rename(temporary, target, status);
  if (status) {
    std::error_code ignored;
    fs::remove(temporary, ignored);
    *error = "cannot rename the finished file into place: " + status.message();
    return false;
  }
  return true;
}

}  // namespace outerglow
