// The tool's PNG reading on any bytes: a clear error or an image that renders, never a crash.
// Each input is decoded by both decoders, the tool's own and libpng, which must give the same rows
// or both refuse (but for a back-reference past the window its stream declares, which libpng alone
// refuses). Each input is read twice, as it is and with every chunk's checksum made right, so that the
// fuzzer's changes reach the decoder behind libpng's checksum test as well as the test itself.
// Images that decode are checked for a consistent size and, when small, rendered through the
// module as the tool renders them, and the result written with the input's kept chunks and read
// back: the chunks it holds are the input's.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "FuzzHost.h"
#include "FuzzInput.h"
#include "png/PngIo.h"

namespace {

constexpr size_t kSignatureBytes = 8;
// A chunk's length, type and checksum around its data.
constexpr size_t kLengthBytes = 4, kTypeBytes = 4, kChecksumBytes = 4;
// Larger images are not decoded here: the tool takes their pixels whole (up to 3.6 GB at the
// host's limit), beyond what a fuzzing process may hold. Their header is read all the same.
constexpr uint64_t kLargestDecodedPixels = uint64_t{1} << 22;
// Images up to this many pixels also go through a render.
constexpr uint64_t kLargestRenderedPixels = 4096;

uint32_t BigEndian32(const uint8_t* bytes) {
  return uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 | uint32_t{bytes[3]};
}

void PutBigEndian32(uint8_t* bytes, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

// The pixels the first chunk claims when it is a header, else 0.
uint64_t ClaimedPixels(const std::vector<uint8_t>& png) {
  constexpr size_t kHeaderEnd = kSignatureBytes + kLengthBytes + kTypeBytes + 8;
  if (png.size() < kHeaderEnd || std::memcmp(png.data() + kSignatureBytes + kLengthBytes, "IHDR", 4) != 0) return 0;
  const uint8_t* header = png.data() + kSignatureBytes + kLengthBytes + kTypeBytes;
  return uint64_t{BigEndian32(header)} * BigEndian32(header + 4);
}

// PNG's chunk checksum, CRC-32 with the reflected polynomial 0xEDB88320, bit by bit: inputs are small.
uint32_t Crc32(const uint8_t* bytes, size_t count) {
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < count; ++i) {
    crc ^= bytes[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// The bytes with the checksum of every whole chunk recomputed.
std::vector<uint8_t> WithChecksumsMadeRight(std::vector<uint8_t> png) {
  size_t at = kSignatureBytes;
  while (png.size() - at >= kLengthBytes + kTypeBytes + kChecksumBytes) {
    const uint32_t length = BigEndian32(png.data() + at);
    if (length > png.size() - at - kLengthBytes - kTypeBytes - kChecksumBytes) break;
    const uint8_t* typed = png.data() + at + kLengthBytes;
    PutBigEndian32(png.data() + at + kLengthBytes + kTypeBytes + length, Crc32(typed, kTypeBytes + length));
    at += kLengthBytes + kTypeBytes + length + kChecksumBytes;
  }
  return png;
}

// The result as the tool writes it, with the input's chunks and its offset, read back: libpng may
// refuse a chunk on writing that it let pass on reading, but what it writes is what was read
// (sRGB is always written, as it is never refused).
void CheckKeptChunksRoundTrip(const minihost::RenderOutcome& outcome, const outerglow::KeptPngChunks& kept,
                              const std::string& what) {
  outerglow::PngWriteExtras extras;
  extras.chunks = &kept;
  extras.offset = std::array<int32_t, 2>{-outcome.originX, -outcome.originY};
  std::vector<uint8_t> written;
  std::string error;
  fuzz::Check(outerglow::EncodePng(outcome.glow, outerglow::PngCompression::Fast, &written, &error, extras),
              what + "'s result with its kept chunks did not encode: " + error);
  minihost::RgbaImage again;
  outerglow::PngReadNotes back;
  fuzz::Check(outerglow::DecodePng(written.data(), written.size(), &again, &error, nullptr, &back),
              what + "'s result with its kept chunks did not decode: " + error);
  fuzz::Check(again.pixels == outcome.glow.pixels, what + "'s result read back with other pixels");
  const outerglow::KeptPngChunks& got = back.chunks;
  fuzz::Check(got.srgbIntent == kept.srgbIntent, what + ": sRGB changed");
  // sRGB stands for its own gAMA and cHRM, which libpng writes beside it.
  if (!kept.srgbIntent) {
    fuzz::Check(!got.gamma || got.gamma == kept.gamma, what + ": gAMA changed");
    fuzz::Check(!got.chromaticity || got.chromaticity == kept.chromaticity, what + ": cHRM changed");
  }
  fuzz::Check(!got.iccName || (got.iccName == kept.iccName && got.iccProfile == kept.iccProfile),
              what + ": iCCP changed");
  fuzz::Check(!got.density || (kept.density && got.density->x == kept.density->x &&
                               got.density->y == kept.density->y && got.density->unit == kept.density->unit),
              what + ": pHYs changed");
}

struct Decoded {
  bool ok = false;
  std::string error;
  minihost::RgbaImage image;
  outerglow::PngReadNotes notes;
};

Decoded DecodeWith(outerglow::PngDecoder decoder, const std::vector<uint8_t>& png) {
  outerglow::UsePngDecoder(decoder, outerglow::UnfilterLevel::kAvx2);
  Decoded decoded;
  decoded.ok = outerglow::DecodePng(png.data(), png.size(), &decoded.image, &decoded.error, nullptr, &decoded.notes);
  fuzz::Check(decoded.ok || !decoded.error.empty(), "a PNG refused without a reason");
  return decoded;
}

// Where the decoders may part: libdeflate takes a back-reference as far back as 32 KiB whatever
// window the stream's header declares, where zlib holds it to that window.
bool InflatersDiffer(const Decoded& own, const Decoded& libpng) {
  return own.ok && libpng.error.rfind("damaged PNG: IDAT: invalid distance too far back", 0) == 0;
}

void ReadAndRender(const std::vector<uint8_t>& png) {
  if (ClaimedPixels(png) > kLargestDecodedPixels) return;
  const Decoded libpng = DecodeWith(outerglow::PngDecoder::kLibpng, png);
  const Decoded own = DecodeWith(outerglow::PngDecoder::kOwn, png);
  if (own.ok != libpng.ok) {
    fuzz::Check(InflatersDiffer(own, libpng), "the decoders disagree: own \"" + own.error + "\", libpng \"" +
                                                  libpng.error + "\"");
    return;
  }
  if (!own.ok) return;
  fuzz::Check(own.image.width == libpng.image.width && own.image.height == libpng.image.height &&
                  own.image.pixels == libpng.image.pixels,
              "the decoders read other rows");
  const minihost::RgbaImage& image = own.image;
  const outerglow::PngReadNotes& notes = own.notes;
  const std::string what = "a " + std::to_string(image.width) + " x " + std::to_string(image.height) + " image";
  fuzz::Check(image.width >= 1 && image.height >= 1 && image.width <= outerglow::kMaxLayerSide &&
                  image.height <= outerglow::kMaxLayerSide,
              what + " decoded");
  fuzz::Check(image.pixels.size() == 4 * static_cast<size_t>(image.width) * static_cast<size_t>(image.height),
              what + " with " + std::to_string(image.pixels.size()) + " bytes of pixels");
  if (uint64_t{static_cast<uint32_t>(image.width)} * static_cast<uint32_t>(image.height) > kLargestRenderedPixels) {
    return;
  }
  fuzz::FuzzHost& session = fuzz::FuzzHost::Get();
  const minihost::RenderOutcome outcome = session.host().Render(image, minihost::EffectSettings{});
  fuzz::Check(outcome.code == 0, what + " did not render: " + outcome.message);
  session.CheckAndClear(what);
  CheckKeptChunksRoundTrip(outcome, notes.chunks, what);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> png(data, data + size);
  ReadAndRender(png);
  if (size > kSignatureBytes) {
    const std::vector<uint8_t> mended = WithChecksumsMadeRight(png);
    if (mended != png) ReadAndRender(mended);
  }
  return 0;
}
