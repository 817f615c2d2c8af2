// A heap copy of exactly the bytes of a text, for the fuzz targets: a read
// past its end is seen by AddressSanitizer.
#ifndef KOTOSAGU_FUZZ_EXACT_TEXT_H_
#define KOTOSAGU_FUZZ_EXACT_TEXT_H_

#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>

namespace kotosagu {

struct ExactText {
  explicit ExactText(std::string_view text) : bytes(new char[text.size()]), size(text.size()) {
    if (size > 0) std::memcpy(bytes.get(), text.data(), size);
  }
  std::string_view view() const { return std::string_view(bytes.get(), size); }
  std::unique_ptr<char[]> bytes;
  size_t size;
};

}  // namespace kotosagu

#endif  // KOTOSAGU_FUZZ_EXACT_TEXT_H_
