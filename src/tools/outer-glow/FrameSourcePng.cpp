// PNG files and PNG streams as frames.
#include "FrameSourcePng.h"

#include <png.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "Platform.h"
#include "PrintableName.h"

namespace outerglow {
namespace {

namespace fs = std::filesystem;

constexpr size_t kSignatureBytes = 8;

}  // namespace

FrameRead PngFilesSource::Next(minihost::RgbaImage* layer, PixelAdmission& admission, SourceFrame* frame,
                               std::string* error) {
  const size_t index = next_.fetch_add(1);
  if (index >= paths_.size()) return FrameRead::End;
  frame->index = index;
  frame->name = paths_[index] == "-" ? std::string("standard input") : PrintableName(paths_[index]);
  return ReadPng(paths_[index], layer, error, &admission, &frame->notes) ? FrameRead::Frame : FrameRead::Failed;
}

bool PngStreamSource::IsStreamInput(const std::string& path) {
  if (path == "-") return true;
  std::error_code status;
  const fs::file_type type = fs::status(fs::u8path(path), status).type();
  return !status && (type == fs::file_type::fifo || type == fs::file_type::socket ||
                     type == fs::file_type::character);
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
  // The stream's images are read one at a time, straight from it as libpng asks for its bytes:
  // a pipe's image data is read ahead only once admitted with the image (PngSource.h), so a
  // stream that never ends or lies about its sizes holds no more than the budget lets it.
  std::lock_guard<std::mutex> lock(mutex_);
  if (ended_) return FrameRead::End;
  frame->index = next_;
  frame->name = FrameName(next_);
  const std::string inputName = path_ == "-" ? std::string("standard input") : PrintableName(path_);
  if (!opened_) {
    opened_ = true;
    if (path_ == "-") {
      SetBinaryMode(stdin);
      WidenPipe(stdin);
      file_ = stdin;
    } else {
      file_ = OpenFile(path_, "rb");
    }
    if (file_ == nullptr) {
      ended_ = true;
      frame->name = inputName;
      *error = "cannot open: " + std::generic_category().message(errno);
      return FrameRead::Failed;
    }
  }
  uint8_t signature[kSignatureBytes];
  const size_t got = std::fread(signature, 1, kSignatureBytes, file_);
  const bool readFailed = std::ferror(file_) != 0;
  if (got == 0 && !readFailed && next_ > 0) {
    ended_ = true;
    return FrameRead::End;
  }
  if (readFailed || got < kSignatureBytes || png_sig_cmp(signature, 0, kSignatureBytes) != 0) {
    ended_ = true;
    frame->name = inputName;
    *error = readFailed  ? "cannot read: " + std::generic_category().message(errno)
             : next_ == 0 ? std::string("not a PNG file")
                          : "the bytes after image " + std::to_string(next_) + " are not a PNG";
    return FrameRead::Failed;
  }
  ++next_;
  if (ReadPngAfterSignature(file_, layer, error, &admission, &frame->notes)) return FrameRead::Frame;
  // The rest of the stream cannot be found past a broken image.
  ended_ = true;
  return FrameRead::Failed;
}

}  // namespace outerglow
