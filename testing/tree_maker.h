// Trees made from a seed, for the end-to-end tests that compare two runs
// over them. POSIX only, as the tests that run the program are.
#ifndef KOTOSAGU_TESTING_TREE_MAKER_H_
#define KOTOSAGU_TESTING_TREE_MAKER_H_

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "testing/sjis.h"
#include "testing/temp_dir.h"

namespace kotosagu::testing {

// The read block of a file scan: matches are put across its ends.
inline constexpr size_t kBlock = 64 * 1024;

// What a tree is made of. By default: text with the search strings,
// Shift-JIS, line ends and now and then a byte that makes it binary.
struct TreeShape {
  // The pieces of a file's text, in UTF-8 (Shift-JIS in the file); one in
  // `binary_odds` a byte of `binary_bytes` instead, which judges the file
  // binary.
  std::vector<std::string> pieces = {"abc",    "ab",     "c",      "xyz ", " ",  "\n",
                                     "\r\n",   "A B C",  "ＡＢＣ", "検索", "ア", "ｱ",
                                     "あいう", "データ", "a",      "\t"};
  std::string binary_bytes = std::string(1, '\0');
  size_t binary_odds = 400;
  // The most entries in the top folder and in each folder below it, and
  // how many levels of folders stand below the top.
  size_t top_entries = 40;
  size_t entries = 15;
  int depth = 3;
  // Of `kinds` files, one is empty, one runs across the end of the first
  // read block (x up to some `spread` bytes about it, then the text
  // `across`, in UTF-8), one is long, and the rest are up to 300 pieces.
  size_t kinds = 8;
  size_t spread = 5;
  std::string across = "abc\n検索abc";
  // A long file is many lines of matches, more than a file may hold back
  // alone; or, where `past_window`, pieces to between one read block and
  // two, past the 64 KiB an encoding is judged over.
  bool past_window = false;
};

// Makes a tree from `seed` below a folder's t: folders a few levels deep,
// and files empty, small, large and across block ends, of the pieces of
// text of its `shape`.
class TreeMaker {
 public:
  explicit TreeMaker(std::uint32_t seed, TreeShape shape = TreeShape())
      : shape_(std::move(shape)), random_(seed) {
    for (std::string& piece : shape_.pieces) piece = Sjis(piece);
  }

  // Makes the tree below `dir`; some of it it may not read where `locked`
  // (the run is then another user's).
  void Make(const TempDir& dir, bool locked) {
    dir_ = &dir;
    locked_ = locked;
    Folder("t", 0);
  }
  // Makes the tree only as `folders` and `files`, for a caller that writes
  // it itself.
  void Plan() { Folder("t", 0); }

  // The folders, "t" first and each before what is in it, and the files,
  // each a path and its text, as they were made.
  std::vector<std::string> folders;
  std::vector<std::pair<std::string, std::string>> files;

  // A number below `n` from the seed, after those the tree took.
  size_t Below(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random_); }

 private:
  // A piece of text: a word with or without a match, Japanese, spaces and
  // line ends, or (rarely) a byte that judges the file binary.
  std::string Piece() {
    const std::string& binary = shape_.binary_bytes;
    if (Below(shape_.binary_odds) == 0) {
      return std::string(1, binary[binary.size() > 1 ? Below(binary.size()) : 0]);
    }
    return shape_.pieces[Below(shape_.pieces.size())];
  }

  std::string Content() {
    switch (Below(shape_.kinds)) {
      case 0:
        return "";
      case 1: {
        // Across the end of the first read block, at a place of its own.
        std::string text(kBlock - shape_.spread / 2 + Below(shape_.spread), 'x');
        return text + Sjis(shape_.across);
      }
      case 2: {
        std::string text;
        if (shape_.past_window) {
          for (size_t n = kBlock + Below(kBlock); text.size() < n;) text += Piece();
          return text;
        }
        // Many lines of matches, more than a file may hold back alone.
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

  // Writes the file `name` with `text`, where the tree is made in a folder,
  // and returns its path there.
  std::string File(const std::string& name, const std::string& text) {
    files.emplace_back(name, text);
    return dir_ != nullptr ? dir_->Write(name, text) : name;
  }

  void Folder(const std::string& path, int depth) {
    folders.push_back(path);
    if (dir_ != nullptr) dir_->MakeDir(path);
    for (size_t i = 0, n = Below(depth == 0 ? shape_.top_entries : shape_.entries); i < n; ++i) {
      std::string name = path + "/" + static_cast<char>('a' + Below(26)) + std::to_string(i);
      if (depth < shape_.depth && Below(5) == 0) {
        Folder(name, depth + 1);
        if (locked_ && Below(8) == 0) chmod((dir_->path() + "/" + name).c_str(), 0);
        continue;
      }
      static const char* kEndings[] = {".txt", ".log", ".exe", ".dat", ""};
      std::string file = File(name + kEndings[Below(5)], Content());
      if (locked_ && Below(10) == 0) chmod(file.c_str(), 0);
    }
  }

  TreeShape shape_;
  std::mt19937 random_;
  const TempDir* dir_ = nullptr;
  bool locked_ = false;
};

}  // namespace kotosagu::testing

#endif  // KOTOSAGU_TESTING_TREE_MAKER_H_
