// libpng behind the functions of PngIo.h, and the hand-over of the PNGs the tool decodes itself
// (PngImageData.h) once libpng has read their header and the chunks before the image data.
//
// libpng reports errors by longjmp back to the setjmp in the calling function. A longjmp that
// skips a destructor is undefined, so the functions that call setjmp create no object with a
// destructor after it: every buffer they fill belongs to the caller, and every libpng callback
// keeps only plain values alive while it may raise an error.
#include "png/PngIo.h"

#include <png.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <system_error>

#include "BlockRecycler.h"
#include "platform/Platform.h"
#include "png/PngImageData.h"
#include "png/PngSource.h"
#include "png/PngStripDeflate.h"

namespace outerglow {
namespace {

// The largest width or height a PNG file can state, 2^31 - 1.
constexpr png_uint_32 kPngLargestSide = 0x7FFFFFFF;

constexpr size_t kSignatureBytes = 8;

// Deflate's largest expansion: its longest match, 258 bytes, costs at least two bits.
constexpr uint64_t kDeflateMostExpansion = 1032;

// Room for libpng's error text, which it keeps short.
constexpr size_t kErrorTextCapacity = 200;

// A pipe's image data is held in memory while it is measured: a run longer than twice its rows
// (stored deflate blocks add 5 bytes in 65535, chunk framing 12 a chunk) and 16 MiB is no honest file.
constexpr uint64_t kHeldImageDataSlack = uint64_t{16} << 20;

// The ancillary chunks a read keeps, the one list of them: tRNS, which the decode turns into
// alpha, and the colour and density chunks that ReadKeptChunks copies for the written file.
// libpng skips every other ancillary chunk as it streams past, known to it or not (sPLT, eXIf,
// hIST, sCAL, pCAL, text, ...), holding none of its data.
const png_byte kKeptChunks[] = {'t', 'R', 'N', 'S', '\0', 's', 'R', 'G', 'B', '\0', 'g', 'A', 'M', 'A', '\0',
                                'c', 'H', 'R', 'M', '\0', 'i', 'C', 'C', 'P', '\0', 'p', 'H', 'Y', 's', '\0'};
constexpr int kKeptChunkCount = sizeof kKeptChunks / 5;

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

void ReadFromSource(png_structp png, png_bytep out, size_t count) {
  auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
  if (source->Read(out, count) != count) png_error(png, "the file ends too early");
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

// Why a read stopped short of the pixels, when libpng itself found nothing wrong.
enum class Refusal { None, TooLarge, DataCannotHold, DataTooLong, NoMemory, NotAdmitted };

struct ReadState {
  PngSource* source;
  PixelAdmission* admission;
  Refusal refusal = Refusal::None;
  uint32_t width = 0;
  uint32_t height = 0;
  std::string* admissionError;  // the admission's own message
  PngReadNotes* notes;          // may be null
  bool own = false;             // the image data is the own decoder's (PngImageData.h)
  ImageDataPlan plan{};
};

// The decoder and level asked for by UsePngDecoder, else by OUTER_GLOW_PNG_DECODE, read once.
constexpr int kFromEnvironment = -1;
std::atomic<int> chosenDecoder{kFromEnvironment};
std::atomic<int> chosenLevel{kFromEnvironment};

struct DecodeChoice {
  PngDecoder decoder = PngDecoder::kOwn;
  UnfilterLevel level = UnfilterLevel::kAvx2;
};

DecodeChoice ChoiceFromEnvironment() {
  static const DecodeChoice choice = [] {
    DecodeChoice fromEnvironment;
    const char* wanted = std::getenv("OUTER_GLOW_PNG_DECODE");
    const std::string text = wanted != nullptr ? wanted : "";
    if (text == "libpng") fromEnvironment.decoder = PngDecoder::kLibpng;
    if (text == "scalar") fromEnvironment.level = UnfilterLevel::kScalar;
    if (text == "sse2") fromEnvironment.level = UnfilterLevel::kSse2;
    return fromEnvironment;
  }();
  return choice;
}

DecodeChoice CurrentChoice() {
  DecodeChoice choice = ChoiceFromEnvironment();
  const int decoder = chosenDecoder.load(std::memory_order_relaxed);
  const int level = chosenLevel.load(std::memory_order_relaxed);
  if (decoder != kFromEnvironment) choice.decoder = static_cast<PngDecoder>(decoder);
  if (level != kFromEnvironment) choice.level = static_cast<UnfilterLevel>(level);
  return choice;
}

// Whether the own decoder takes this image: 8-bit RGB or RGBA without interlace or tRNS (which
// libpng turns into alpha), image data measured and no longer than a pipe may hold (a file's is
// held whole to be inflated); the plan set when it does.
bool OwnDecoderTakes(png_structp png, png_infop info, uint64_t imageData, uint64_t filtered, ReadState* state) {
  const DecodeChoice choice = CurrentChoice();
  const int colourType = png_get_color_type(png, info);
  if (choice.decoder != PngDecoder::kOwn || !HasOwnDecoder() || png_get_bit_depth(png, info) != 8 ||
      (colourType != PNG_COLOR_TYPE_RGB && colourType != PNG_COLOR_TYPE_RGB_ALPHA) ||
      png_get_interlace_type(png, info) != PNG_INTERLACE_NONE || png_get_valid(png, info, PNG_INFO_tRNS) != 0 ||
      imageData > MostHeldImageData(filtered)) {
    return false;
  }
  state->plan.width = state->width;
  state->plan.height = state->height;
  state->plan.channels = colourType == PNG_COLOR_TYPE_RGB ? 3 : 4;
  state->plan.firstChunkLength = state->source->LastHeaderLength();
  state->plan.heldBytes = imageData;
  state->plan.level = choice.level;
  return true;
}

// The colour-space and density chunks that libpng has read with the header, copied for the
// output. False only when there is no memory for the profile's copy.
bool ReadKeptChunks(png_structp png, png_infop info, KeptPngChunks* kept) {
  *kept = KeptPngChunks{};
  int intent = 0;
  if (png_get_sRGB(png, info, &intent) != 0) kept->srgbIntent = intent;
  png_fixed_point gamma = 0;
  if (png_get_gAMA_fixed(png, info, &gamma) != 0) kept->gamma = gamma;
  std::array<png_fixed_point, 8> c{};
  if (png_get_cHRM_fixed(png, info, &c[0], &c[1], &c[2], &c[3], &c[4], &c[5], &c[6], &c[7]) != 0) {
    kept->chromaticity = std::array<int32_t, 8>{c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7]};
  }
  png_uint_32 densityX = 0;
  png_uint_32 densityY = 0;
  int unit = 0;
  if (png_get_pHYs(png, info, &densityX, &densityY, &unit) != 0) {
    kept->density = KeptPngChunks::Density{densityX, densityY, unit};
  }
  png_charp name = nullptr;
  int compression = 0;
  png_bytep profile = nullptr;
  png_uint_32 profileBytes = 0;
  if (png_get_iCCP(png, info, &name, &compression, &profile, &profileBytes) != 0 && profile != nullptr) {
    try {
      kept->iccName = std::string(name != nullptr ? name : "");
      kept->iccProfile.assign(profile, profile + profileBytes);
    } catch (const std::bad_alloc&) {
      return false;
    }
  }
  return true;
}

// The input's kept chunks and the result's offset, set before the header is written.
void WriteKeptChunks(png_structp png, png_infop info, const PngWriteExtras& extras) {
  if (extras.offset) png_set_oFFs(png, info, (*extras.offset)[0], (*extras.offset)[1], PNG_OFFSET_PIXEL);
  if (extras.chunks == nullptr) return;
  const KeptPngChunks& kept = *extras.chunks;
  // With sRGB libpng also writes the gAMA and cHRM that sRGB stands for (a gAMA or cHRM that
  // contradicted it was ignored on reading), as the format recommends.
  if (kept.srgbIntent) png_set_sRGB(png, info, *kept.srgbIntent);
  if (kept.gamma) png_set_gAMA_fixed(png, info, *kept.gamma);
  if (kept.chromaticity) {
    const std::array<int32_t, 8>& c = *kept.chromaticity;
    png_set_cHRM_fixed(png, info, c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7]);
  }
  if (kept.iccName) {
    png_set_iCCP(png, info, kept.iccName->c_str(), PNG_COMPRESSION_TYPE_BASE, kept.iccProfile.data(),
                 static_cast<png_uint_32>(kept.iccProfile.size()));
  }
  if (kept.density) png_set_pHYs(png, info, kept.density->x, kept.density->y, kept.density->unit);
}

// Reads the header and the chunks before the image data: the size, and the notes where asked for.
void ReadHeader(png_structp png, png_infop info, ReadState* state) {
  png_read_info(png, info);
  state->width = png_get_image_width(png, info);
  state->height = png_get_image_height(png, info);
  if (state->notes != nullptr) {
    state->notes->sixteenBit = png_get_bit_depth(png, info) == 16;
    if (!ReadKeptChunks(png, info, &state->notes->chunks)) png_error(png, "not enough memory for its colour profile");
  }
}

// Whether the image may be decoded: not too large, image data that can hold its rows and no
// more than a pipe may hold, and admitted; false with the refusal set, before any pixel memory.
bool AdmitImageData(png_structp png, png_infop info, ReadState* state) {
  if (state->width > static_cast<uint32_t>(kMaxLayerSide) || state->height > static_cast<uint32_t>(kMaxLayerSide)) {
    state->refusal = Refusal::TooLarge;
    return false;
  }
  // Deflate expands at most 1032-fold, so image data in fewer bytes than the stated rows need
  // divided by that is a damaged (or hostile) file: refuse it before taking memory for pixels it
  // cannot hold. Only the IDAT chunks count, each by the bytes really there; the rows are counted
  // at the file's own depth and channels, pass by pass when interlaced.
  const uint64_t filtered =
      FilteredImageBytes(state->width, state->height, png_get_channels(png, info), png_get_bit_depth(png, info),
                         png_get_interlace_type(png, info) != PNG_INTERLACE_NONE);
  // A pipe's look ahead is held until the decode has read it: it is admitted with the image,
  // before any of it is read; a file is measured in place and admitted afterwards.
  const bool inPlace = state->source->MeasuresInPlace();
  const uint64_t mostHeld = inPlace ? 0 : MostHeldImageData(filtered);
  const auto admitted = [state](uint64_t readAheadBytes) {
    if (state->admission == nullptr ||
        state->admission->Admit(state->width, state->height, readAheadBytes, state->admissionError)) {
      return true;
    }
    state->refusal = Refusal::NotAdmitted;
    return false;
  };
  if (!inPlace && !admitted(mostHeld)) return false;
  uint64_t imageData = 0;
  if (!state->source->MeasureImageData(mostHeld, &imageData)) {
    state->refusal = state->source->outOfMemory() ? Refusal::NoMemory : Refusal::DataTooLong;
    return false;
  }
  if (filtered > kDeflateMostExpansion * imageData) {
    state->refusal = Refusal::DataCannotHold;
    return false;
  }
  // The own decoder holds a file's image data whole while it inflates it.
  state->own = OwnDecoderTakes(png, info, imageData, filtered, state);
  return !inPlace || admitted(state->own ? imageData : 0);
}

// Sets libpng to deliver 8-bit RGBA rows of `width` pixels; returns the passes to read.
int ReadAsRgba(png_structp png, png_infop info, uint32_t width) {
  // Every colour type and depth to 8-bit RGBA: palette and low-depth grey expand, tRNS becomes
  // alpha, 16-bit samples are scaled with rounding, grey is copied into R, G and B, and images
  // without alpha get an opaque alpha byte after the colour.
  png_set_expand(png);
  png_set_scale_16(png);
  png_set_gray_to_rgb(png);
  png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != size_t{width} * minihost::kBytesPerPixel) {
    png_error(png, "unexpected row layout");
  }
  return passes;
}

// Reads every row of every pass into the image, telling the admission how many are decoded.
void ReadRows(png_structp png, int passes, ReadState* state, minihost::RgbaImage* image) {
  image->width = static_cast<int32_t>(state->width);
  image->height = static_cast<int32_t>(state->height);
  const size_t rowBytes = size_t{state->width} * minihost::kBytesPerPixel;
  // The pixels' room is taken at once but filled row by row as the rows arrive, never cleared
  // first: a file whose data ends early has touched only the rows it held.
  bool allocated = true;
  try {
    image->pixels.clear();
    minihost::ReserveBytes(&image->pixels, rowBytes * state->height);
  } catch (const std::bad_alloc&) {
    allocated = false;
  }
  // Raised outside the handler: leaving a catch block by longjmp would strand the exception.
  if (!allocated) png_error(png, "not enough memory for the pixels");
  // Interlaced images come in several passes, each refining the same rows in place; the first
  // pass brings every row into being (resizing within the reserved room never throws).
  const uint64_t allRows = uint64_t{state->height} * static_cast<uint64_t>(passes);
  for (int pass = 0; pass < passes; ++pass) {
    for (uint32_t y = 0; y < state->height; ++y) {
      if (pass == 0) image->pixels.resize(rowBytes * (y + 1));
      png_read_row(png, image->pixels.data() + rowBytes * y, nullptr);
      if (state->admission != nullptr) {
        state->admission->RowsDecoded(uint64_t{state->height} * static_cast<uint64_t>(pass) + y + 1, allRows);
      }
    }
  }
}

// The libpng reading steps; each returns through longjmp to DecodeFromSource's setjmp on any
// error, so none of them keeps an object with a destructor alive across a libpng call.
void ReadImage(png_structp png, png_infop info, ReadState* state, minihost::RgbaImage* image) {
  ReadHeader(png, info, state);
  if (!AdmitImageData(png, info, state) || state->own) return;
  const int passes = ReadAsRgba(png, info, state->width);
  ReadRows(png, passes, state, image);
  png_read_end(png, nullptr);
}

// A failed read gives the pixels' memory back at once.
void FreePixels(minihost::RgbaImage* image) { std::vector<uint8_t>().swap(image->pixels); }

std::string SizeText(uint32_t width, uint32_t height, const char* times) {
  return std::to_string(width) + times + std::to_string(height);
}

// The image data and the chunks after it, by the own decoder, once libpng has read the rest.
bool DecodeOwn(const ImageDataPlan& plan, PngSource* source, minihost::RgbaImage* image, PixelAdmission* admission,
               std::string* error) {
  bool outOfMemory = false;
  std::string reason;
  if (DecodeImageData(plan, source, image, admission, &reason, &outOfMemory)) return true;
  FreePixels(image);
  if (source->readErrno() != 0) {
    *error = "cannot read: " + ErrnoText(source->readErrno());
  } else {
    *error = outOfMemory ? reason : "damaged PNG: " + reason;
  }
  return false;
}

// Decodes from `source`, whose 8 signature bytes have been read and checked.
bool DecodeFromSource(PngSource* source, minihost::RgbaImage* image, std::string* error, PixelAdmission* admission,
                      PngReadNotes* notes) {
  PngErrorText errorText{};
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
  ReadState state{source, admission, Refusal::None, 0, 0, error, notes};
  if (setjmp(png_jmpbuf(png)) != 0) {
    png_destroy_read_struct(&png, &info, nullptr);
    FreePixels(image);
    if (source->readErrno() != 0) {
      *error = "cannot read: " + ErrnoText(source->readErrno());
    } else {
      *error = std::string("damaged PNG: ") + errorText.text;
    }
    return false;
  }
  png_set_read_fn(png, source, ReadFromSource);
  png_set_sig_bytes(png, static_cast<int>(kSignatureBytes));
  // Every ancillary chunk skipped (a negative count means all of them, known or not), then the
  // kept ones handled as libpng always does; none may take more than kMostChunkBytes.
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_AS_DEFAULT, kKeptChunks, kKeptChunkCount);
  png_set_chunk_malloc_max(png, static_cast<png_alloc_size_t>(kMostChunkBytes));
  // libpng's own size limit would stop large images with a terse message; ReadImage checks the
  // host's limit itself, before any pixel memory is taken.
  png_set_user_limits(png, kPngLargestSide, kPngLargestSide);
  ReadImage(png, info, &state, image);
  png_destroy_read_struct(&png, &info, nullptr);
  switch (state.refusal) {
    case Refusal::None:
      return !state.own || DecodeOwn(state.plan, source, image, admission, error);
    case Refusal::TooLarge:
      *error = "is " + SizeText(state.width, state.height, " x ") + " pixels; the host renders layers of at most " +
               std::to_string(kMaxLayerSide) + " pixels on a side";
      break;
    case Refusal::DataCannotHold:
      *error = "damaged PNG: the image data cannot hold " + SizeText(state.width, state.height, " \xC3\x97 ") +
               " pixels";
      break;
    case Refusal::DataTooLong:
      *error = "damaged PNG: the image data is far longer than " +
               SizeText(state.width, state.height, " \xC3\x97 ") + " pixels need";
      break;
    case Refusal::NoMemory:
      *error = "not enough memory to read the image data ahead";
      break;
    case Refusal::NotAdmitted:
      break;  // the admission wrote its own message
  }
  FreePixels(image);
  return false;
}

bool HasPngSignature(const uint8_t* bytes, size_t size) {
  return size >= kSignatureBytes && png_sig_cmp(bytes, 0, kSignatureBytes) == 0;
}

void FreeBytes(std::vector<uint8_t>* bytes) { std::vector<uint8_t>().swap(*bytes); }

// The PNG file around image data already deflated: signature, IHDR, the kept chunks, the IDAT
// chunks, IEND. Each piece of image data is freed once its chunk is written, so the file and the
// pieces together hold little more than the file. No object with a destructor is made after the
// setjmp (see the top of the file).
bool WriteChunks(const minihost::RgbaImage& image, std::vector<std::vector<uint8_t>>* imageData,
                 const PngWriteExtras& extras, std::vector<uint8_t>* out, std::string* error) {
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
  WriteKeptChunks(png, info, extras);
  png_write_info(png, info);
  static const png_byte kImageData[5] = "IDAT";
  static const png_byte kImageEnd[5] = "IEND";
  for (std::vector<uint8_t>& piece : *imageData) {
    png_write_chunk(png, kImageData, piece.data(), piece.size());
    FreeBytes(&piece);
  }
  png_write_chunk(png, kImageEnd, nullptr, 0);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

void UsePngDecoder(PngDecoder decoder, UnfilterLevel level) {
  chosenDecoder.store(static_cast<int>(decoder), std::memory_order_relaxed);
  chosenLevel.store(static_cast<int>(level), std::memory_order_relaxed);
}

uint64_t MostHeldImageData(uint64_t filteredBytes) { return 2 * filteredBytes + kHeldImageDataSlack; }

uint64_t FilteredImageBytes(uint32_t width, uint32_t height, int channels, int bitDepth, bool interlaced) {
  const uint64_t bitsPerPixel = static_cast<uint64_t>(channels) * static_cast<uint64_t>(bitDepth);
  // A filter byte, then the row's samples packed into whole bytes.
  const auto rows = [bitsPerPixel](uint64_t w, uint64_t h) {
    return w == 0 || h == 0 ? 0 : h * (1 + (w * bitsPerPixel + 7) / 8);
  };
  if (!interlaced) return rows(width, height);
  // Adam7: each pass's first column and row, and its steps across and down.
  static constexpr struct {
    uint32_t x0, y0, dx, dy;
  } kPasses[] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4}, {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
  uint64_t total = 0;
  for (const auto& pass : kPasses) {
    const uint64_t w = width > pass.x0 ? (uint64_t{width} - pass.x0 + pass.dx - 1) / pass.dx : 0;
    const uint64_t h = height > pass.y0 ? (uint64_t{height} - pass.y0 + pass.dy - 1) / pass.dy : 0;
    total += rows(w, h);
  }
  return total;
}

bool DecodePng(const uint8_t* data, size_t size, minihost::RgbaImage* image, std::string* error,
               PixelAdmission* admission, PngReadNotes* notes) {
  if (!HasPngSignature(data, size)) {
    *error = "not a PNG file";
    return false;
  }
  PngSource source(data + kSignatureBytes, size - kSignatureBytes);
  return DecodeFromSource(&source, image, error, admission, notes);
}

bool ReadPngAfterSignature(std::FILE* file, minihost::RgbaImage* image, std::string* error,
                           PixelAdmission* admission, PngReadNotes* notes) {
  PngSource source(file);
  return DecodeFromSource(&source, image, error, admission, notes);
}

bool ReadPng(const std::string& path, minihost::RgbaImage* image, std::string* error, PixelAdmission* admission,
             PngReadNotes* notes) {
  const bool fromStdin = path == "-";
  std::FILE* file = stdin;
  if (fromStdin) {
    SetBinaryMode(stdin);
  } else {
    if (IsFolder(path)) {
      *error = "is a folder, not a PNG file";
      return false;
    }
    file = OpenFile(path, "rb");
    if (file == nullptr) {
      *error = "cannot open: " + ErrnoText(errno);
      return false;
    }
  }
  bool ok = false;
  uint8_t signature[kSignatureBytes];
  const size_t got = std::fread(signature, 1, sizeof signature, file);
  if (got < sizeof signature && std::ferror(file) != 0) {
    *error = "cannot read: " + ErrnoText(errno);
  } else if (!HasPngSignature(signature, got)) {
    *error = "not a PNG file";
  } else {
    PngSource source(file);
    ok = DecodeFromSource(&source, image, error, admission, notes);
  }
  if (!fromStdin) std::fclose(file);
  return ok;
}

bool EncodePng(const minihost::RgbaImage& image, PngCompression compression, std::vector<uint8_t>* out,
               std::string* error, const PngWriteExtras& extras, MemoryBudget* budget) {
  out->clear();
  if (image.width <= 0 || image.height <= 0 ||
      image.pixels.size() !=
          minihost::kBytesPerPixel * static_cast<uint32_t>(image.width) * static_cast<uint32_t>(image.height)) {
    *error = "the image to encode is empty or malformed";
    return false;
  }
  // The image data first, on every core; then libpng writes the signature, the header, one IDAT
  // chunk per strip and the end, computing each chunk's CRC.
  std::vector<std::vector<uint8_t>> imageData;
  if (!DeflateImageData(image, compression, &imageData, error, budget)) return false;
  // The whole file's room at once (its pages taken only as the chunks are written): the signature and IHDR, 12 bytes around each chunk, IEND.
  constexpr size_t kFileBytesBesideImageData = 8 + 25 + 12;
  // oFFs, sRGB, gAMA, cHRM and pHYs at most 12 + 9, 12 + 1, 12 + 4, 12 + 32 and 12 + 9 bytes;
  // iCCP its name and profile, which libpng compresses (stored deflate adds 5 bytes in 65535).
  constexpr size_t kKeptChunkBytes = 21 + 13 + 16 + 44 + 21 + 12 + 80 + 6;
  size_t fileBytes = kFileBytesBesideImageData + kKeptChunkBytes;
  if (extras.chunks != nullptr) fileBytes += extras.chunks->iccProfile.size() + extras.chunks->iccProfile.size() / 1024;
  for (const std::vector<uint8_t>& piece : imageData) fileBytes += 12 + piece.size();
  try {
    out->reserve(fileBytes);
  } catch (const std::bad_alloc&) {
    *error = "not enough memory to encode the image";
    return false;
  }
  return WriteChunks(image, &imageData, extras, out, error);
}

}  // namespace outerglow
