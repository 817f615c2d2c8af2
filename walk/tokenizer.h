// Splitting a text into tokens at any byte of a delimiter set.
#ifndef KOTOSAGU_WALK_TOKENIZER_H_
#define KOTOSAGU_WALK_TOKENIZER_H_

#include <optional>
#include <string>
#include <string_view>

namespace kotosagu {

// Hands out the tokens of a text one by one. Runs of delimiters count as one
// separator, and leading or trailing delimiters give no empty token. The text
// ends at its end or at its first NUL. The split is byte-wise, so no
// delimiter may be a byte that can stand second in a Shift-JIS character
// (";", "," and space cannot).
class Tokenizer {
 public:
  // Keeps copies of `text` and `delimiters`.
  Tokenizer(std::string_view text, std::string_view delimiters);

  // The next token, or nothing when the text is used up. A token stays valid
  // as long as the tokenizer.
  std::optional<std::string_view> Next();

 private:
  std::string text_;
  std::string delimiters_;
  size_t position_ = 0;
};

}  // namespace kotosagu

#endif  // KOTOSAGU_WALK_TOKENIZER_H_
