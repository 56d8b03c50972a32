// PNG results written as files or back to back on standard output.
#include "frames/FrameSinkPng.h"

#include <cstdio>
#include <filesystem>
#include <utility>

#include "BlockRecycler.h"

#include "frames/StdoutInTurn.h"
#include "place/OutputClaims.h"
#include "place/OutputFile.h"
#include "platform/Platform.h"
#include "platform/PrintableName.h"

namespace outerglow {

namespace fs = std::filesystem;

PngWriteExtras ResultExtras(const FrameResult& result) {
  PngWriteExtras extras;
  extras.chunks = &result.chunks;
  extras.offset = std::array<int32_t, 2>{-result.layerPlace[0], -result.layerPlace[1]};
  return extras;
}

bool EncodeAndFree(const FrameResult& result, PngCompression compression, std::vector<uint8_t>* png,
                   std::string* error) {
  const bool encoded = EncodePng(result.image, compression, png, error, ResultExtras(result), result.encoderBudget);
  // The pixels are not read again: a file waiting for its turn holds only its encoded bytes, and
  // their memory goes to serve a later frame's result where the budget has room for it.
  minihost::KeepBytes(std::move(result.image.pixels));
  return encoded;
}

std::string NumberedFrameName(const std::string& stem, size_t index) {
  std::string number = std::to_string(index + 1);
  // Six digits sort a stream of hours at 60 frames a second by name; longer ones stay whole.
  constexpr size_t kDigits = 6;
  if (number.size() < kDigits) number.insert(0, kDigits - number.size(), '0');
  return stem + "-" + number + ".png";
}

PngFilesSink::PngFilesSink(std::vector<std::string> paths, PngCompression compression)
    : paths_(std::move(paths)), compression_(compression) {}

PngFilesSink::PngFilesSink(const std::string& folder, const std::string& stem, PngCompression compression)
    : folder_(folder), stem_(stem), compression_(compression), claims_(std::make_unique<OutputClaims>()) {}

PngFilesSink::~PngFilesSink() = default;

bool PngFilesSink::ClaimNumbered(size_t index, const std::string& path, std::string* error) {
  const OutputClaims::Claimant* earlier = claims_->ClaimOrFindEarlier(path, "image " + std::to_string(index + 1));
  if (earlier == nullptr) return true;
  *error = "reaches the file that " + earlier->input + " was written to as " + PrintableName(earlier->output) +
           "; the stream ends before it";
  return false;
}

std::string PngFilesSink::Path(size_t index) const {
  if (!paths_.empty()) return index < paths_.size() ? paths_[index] : std::string();
  return (fs::u8path(folder_) / fs::u8path(NumberedFrameName(stem_, index))).u8string();
}

std::string PngFilesSink::Name(size_t index) const {
  const std::string path = Path(index);
  if (path.empty()) return PrintableName(paths_.front());
  return path == "-" ? std::string("standard output") : PrintableName(path);
}

bool PngFilesSink::Write(size_t index, const FrameResult& result, std::vector<uint8_t>* scratch, std::string* error) {
  const std::string path = Path(index);
  if (path.empty()) {
    // -o FILE holds one image; the first result stays where it was written. The images after it
    // may be rendered at once: the first of them to get here says so, once.
    if (refusedAnother_.exchange(true)) return true;
    *error = "holds the first image; the input has another, and -o FILE takes one: use -o - to write them "
             "back to back or -d OUTDIR for numbered files";
    return false;
  }
  const bool encoded = EncodeAndFree(result, compression_, scratch, error);
  if (!encoded) {
    order_.StopFrom(index);
    return false;
  }
  if (!paths_.empty()) return WriteFileAtomically(path, *scratch, error);
  if (!order_.WaitTurn(index)) return true;  // a frame before it failed: the stream ends there
  if (!ClaimNumbered(index, path, error) || !WriteFileAtomically(path, *scratch, error)) {
    order_.StopFrom(index);
    return false;
  }
  order_.Written(index);
  return true;
}

PngStreamSink::PngStreamSink(PngCompression compression) : compression_(compression) {
  SetBinaryMode(stdout);
  WidenPipe(stdout);
}

std::string PngStreamSink::Name(size_t index) const {
  return "standard output, image " + std::to_string(index + 1);
}

bool PngStreamSink::Write(size_t index, const FrameResult& result, std::vector<uint8_t>* scratch, std::string* error) {
  const bool encoded = EncodeAndFree(result, compression_, scratch, error);
  if (!encoded) {
    order_.StopFrom(index);
    return false;
  }
  // Each image is flushed whole, so that a reader of the stream gets it at once.
  return WriteStdoutInTurn(order_, index, *scratch, true, error);
}

}  // namespace outerglow
