// Trees made from a seed, for the end-to-end tests that compare two runs
// over them. POSIX only, as the tests that run the program are.
#ifndef KOTOSAGU_TESTING_TREE_MAKER_H_
#define KOTOSAGU_TESTING_TREE_MAKER_H_

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "testing/sjis.h"
#include "testing/temp_dir.h"

namespace kotosagu::testing {

// The read block of a file scan: matches are put across its ends.
inline constexpr size_t kBlock = 64 * 1024;

// Makes a tree from `seed` below `dir`/t: folders a few levels deep, and
// files empty, small, large and across block ends, of text with the search
// strings, Shift-JIS, line ends and now and then a byte that makes them
// binary; some it may not read, when `locked` (the run is then another
// user's).
class TreeMaker {
 public:
  TreeMaker(const TempDir& dir, std::uint32_t seed, bool locked)
      : dir_(dir), random_(seed), locked_(locked) {}

  void Make() { Folder("t", 0); }

 private:
  size_t Below(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random_); }

  // A piece of text: a word with or without a match, Japanese, spaces and
  // line ends, or (rarely) a byte that judges the file binary.
  std::string Piece() {
    static const std::vector<std::string> pieces = {
        "abc",    "ab",   "c",  "xyz ", " ",      "\n",     "\r\n", "A B C",
        "ＡＢＣ", "検索", "ア", "ｱ",    "あいう", "データ", "a",    "\t"};
    if (Below(400) == 0) return std::string(1, '\0');
    const std::string& p = pieces[Below(pieces.size())];
    return p[0] & 0x80 ? Sjis(p) : p;
  }

  std::string Content() {
    switch (Below(8)) {
      case 0:
        return "";
      case 1: {
        // Across the end of the first read block, at a place of its own.
        std::string text(kBlock - 2 + Below(5), 'x');
        return text + "abc\n" + Sjis("検索") + "abc";
      }
      case 2: {
        // Many lines of matches, more than a file may hold back alone.
        std::string text;
        for (size_t i = 0, n = 2000 + Below(8000); i < n; ++i) text += "abc\n";
        return text;
      }
      default: {
        std::string text;
        for (size_t i = 0, n = Below(300); i < n; ++i) text += Piece();
        return text;
      }
    }
  }

  void Folder(const std::string& path, int depth) {
    dir_.MakeDir(path);
    for (size_t i = 0, n = Below(depth == 0 ? 40 : 15); i < n; ++i) {
      std::string name = path + "/" + static_cast<char>('a' + Below(26)) + std::to_string(i);
      if (depth < 3 && Below(5) == 0) {
        Folder(name, depth + 1);
        if (locked_ && Below(8) == 0) chmod((dir_.path() + "/" + name).c_str(), 0);
        continue;
      }
      static const char* kEndings[] = {".txt", ".log", ".exe", ".dat", ""};
      std::string file = dir_.Write(name + kEndings[Below(5)], Content());
      if (locked_ && Below(10) == 0) chmod(file.c_str(), 0);
    }
  }

  const TempDir& dir_;
  std::mt19937 random_;
  bool locked_;
};

}  // namespace kotosagu::testing

#endif  // KOTOSAGU_TESTING_TREE_MAKER_H_
