// A message for standard error, in pieces: the program's own text, and the
// text a user gave that it quotes (a path, an argument, a variable's
// value), kept apart so that the console can show the latter safe.
#ifndef KOTOSAGU_CLI_MESSAGE_H_
#define KOTOSAGU_CLI_MESSAGE_H_

#include <string>
#include <string_view>
#include <vector>

namespace kotosagu {

class Message {
 public:
  struct Piece {
    std::string text;
    bool given = false;  // the user's text, shown safe on a terminal (WriteMessage)
  };

  // Appends the program's own `text` (ASCII).
  Message& Own(std::string_view text);
  // Appends `text` as the user gave it, in the host's or the locale's bytes.
  Message& Given(std::string_view text);

  const std::vector<Piece>& pieces() const { return pieces_; }
  // The pieces' bytes, one after another: the message as a pipe gets it.
  std::string Text() const;

 private:
  std::vector<Piece> pieces_;
};

}  // namespace kotosagu

#endif  // KOTOSAGU_CLI_MESSAGE_H_
