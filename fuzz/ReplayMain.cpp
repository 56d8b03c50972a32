// A main() for builds without libFuzzer: feeds each file named on the command line, or each file
// in a named folder (names starting with '.' skipped), to the harness once. A harness reports a
// fault by aborting, so a clean exit means every input passed.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

bool Replay(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "replay: cannot read %s\n", file.string().c_str());
    return false;
  }
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::fputs(("replay: " + file.string() + " (" + std::to_string(bytes.size()) + " bytes)\n").c_str(), stderr);
  // A harness may read its input only through the pointer; an empty input has no bytes at all.
  LLVMFuzzerTestOneInput(bytes.empty() ? nullptr : bytes.data(), bytes.size());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  size_t replayed = 0;
  for (int i = 1; i < argc; ++i) {
    const fs::path path(argv[i]);
    std::error_code status;
    if (fs::is_directory(path, status)) {
      std::vector<fs::path> files;
      for (const fs::directory_entry& entry : fs::directory_iterator(path)) {
        if (entry.is_regular_file() && entry.path().filename().string().rfind('.', 0) != 0) {
          files.push_back(entry.path());
        }
      }
      std::sort(files.begin(), files.end());
      for (const fs::path& file : files) {
        if (!Replay(file)) return 1;
        ++replayed;
      }
    } else if (fs::is_regular_file(path, status)) {
      if (!Replay(path)) return 1;
      ++replayed;
    } else {
      std::fprintf(stderr, "replay: %s is neither a file nor a folder\n", path.string().c_str());
      return 1;
    }
  }
  std::fputs(("replay: " + std::to_string(replayed) + " inputs passed\n").c_str(), stderr);
  return replayed > 0 ? 0 : 1;
}
