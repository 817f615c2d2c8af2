/*
 * Works in place; bytes from 0x80 up fail the range test whether char is signed or not.
 */
#include "walk/upper_ascii.h"

namespace kotosagu {

void UpperAscii(std::string* text) {
  for (char& c : *text) {
    if (c >= 0x61 && c <= 0x7A) c = static_cast<char>(c - 0x20);
  }
}

}  // namespace kotosagu
