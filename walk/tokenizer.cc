/*
 * Cuts one token per call out of its own copy of the text, with position_ carrying the scan from
 * call to call.
 */
#include "walk/tokenizer.h"

namespace kotosagu {

Tokenizer::Tokenizer(std::string_view text, std::string_view delimiters)
    : text_(text.substr(0, text.find('\0'))), delimiters_(delimiters) {}

std::optional<std::string_view> Tokenizer::Next() {
  size_t start = text_.find_first_not_of(delimiters_, position_);
  if (start == std::string::npos) {
    // Stays at the end, so later calls also give nothing.
    position_ = text_.size();
    return std::nullopt;
  }
  size_t end = text_.find_first_of(delimiters_, start);
  if (end == std::string::npos) end = text_.size();
  position_ = end;
  return std::string_view(text_).substr(start, end - start);
}

}  // namespace kotosagu
