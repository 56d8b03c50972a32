// What the fuzz harnesses share: the fuzzer's bytes read as the values a harness needs, and the
// one way a harness reports a fault (a message, then abort, which libFuzzer and the replay
// both see as a crash).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>

namespace fuzz {

// Each Take consumes bytes from the front; once they run out every value is 0, so any input,
// however short, decodes into something.
class FuzzInput {
 public:
  FuzzInput(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  template <typename T>
  T Take() {
    static_assert(std::is_trivially_copyable_v<T>);
    T value{};
    const size_t count = sizeof(T) < size_ ? sizeof(T) : size_;
    if (count > 0) std::memcpy(&value, data_, count);
    data_ += count;
    size_ -= count;
    return value;
  }

  // A value from lo to hi inclusive. The span is formed in 64 bits: hi − lo may pass int32.
  int32_t InRange(int32_t lo, int32_t hi) {
    const uint64_t span = static_cast<uint64_t>(int64_t{hi} - lo) + 1;
    return static_cast<int32_t>(lo + static_cast<int64_t>(Take<uint32_t>() % span));
  }

  // One byte's choice among `count` ways.
  uint32_t Choice(uint32_t count) { return Take<uint8_t>() % count; }

  const uint8_t* rest() const { return data_; }
  size_t restSize() const { return size_; }

 private:
  const uint8_t* data_;
  size_t size_;
};

// Stops the process with `what`: the fuzzer keeps the input as a crash.
[[noreturn]] inline void Fail(const std::string& what) {
  std::fprintf(stderr, "fuzz harness: %s\n", what.c_str());
  std::abort();
}

// Fail(what) unless `ok`. Inner loops test first and call Fail, so as not to build the message
// for every sample.
inline void Check(bool ok, const std::string& what) {
  if (!ok) Fail(what);
}

}  // namespace fuzz
