/*
 * Builds a message as an ordered list of copied pieces, each marked as given or not; Text() joins
 * them without the marks.
 */
#include "cli/message.h"

namespace kotosagu {

Message& Message::Own(std::string_view text) {
  pieces_.push_back({std::string(text), false});
  return *this;
}

Message& Message::Given(std::string_view text) {
  pieces_.push_back({std::string(text), true});
  return *this;
}

std::string Message::Text() const {
  std::string text;
  for (const Piece& piece : pieces_) text += piece.text;
  return text;
}

}  // namespace kotosagu
