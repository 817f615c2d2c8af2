// The search object in this process: a real tree, a recording output and a
// script of keys, so that selection, the q key and an output that gives up
// are seen hook by hook.
#include "search/string_searcher.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/temp_dir.h"
#include "walk/ascii_case.h"
#include "walk/key_source.h"

namespace kotosagu {
namespace {

// Hands out its bytes one per poll, then none.
class ScriptedKeys : public KeySource {
 public:
  explicit ScriptedKeys(std::string keys) : keys_(std::move(keys)) {}
  bool Poll(unsigned char* key) override {
    if (next_ == keys_.size()) return false;
    *key = static_cast<unsigned char>(keys_[next_++]);
    return true;
  }

 private:
  std::string keys_;
  size_t next_ = 0;
};

// Writes every match as "PATH (LINE)"; refuses everything after `limit`
// matches, as an output that cannot be written any more does.
class RecordingOutput : public SearchOutput {
 public:
  std::string log;
  size_t limit = static_cast<size_t>(-1);

  bool OnMatch(const std::string& path, LineNumber line_no) override {
    if (taken_ == limit) return false;
    ++taken_;
    log += path + " (" + std::to_string(line_no) + ")\n";
    return true;
  }

 private:
  size_t taken_ = 0;
};

class StringSearcherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tmp_.Write("a.txt", "abc\nabc\n");
    tmp_.Write("b.exe", "abc\n");
    tmp_.Write("sub/c.txt", "x\nabc\n");
    tmp_.Write("z.txt", "abc\n");
  }

  // Searches the temporary tree for "abc" with the default selection (every
  // file but .exe ones) and `keys`.
  WalkEnd Search(RecordingOutput& output, const std::string& keys) {
    StringSearcher searcher("abc", output);
    EXPECT_TRUE(searcher.SetFileSpec("-*.exe"));
    EXPECT_TRUE(searcher.SetDrives(DriveEntry()));
    ScriptedKeys script(keys);
    return searcher.Run(script);
  }

  // The tree as a drive entry: its path on Windows, behind "c:" on POSIX.
  std::string DriveEntry() const {
    const std::string& path = tmp_.path();
    return path.size() > 1 && path[1] == ':' ? path : "c:" + path;
  }

  // The match line of `name`, a path below the tree with "\" between names:
  // the drive entry as stored (upper case), then the names as they are.
  std::string Line(const std::string& name, int line) const {
    std::string entry = DriveEntry();
    UpperAscii(&entry);
    return entry + "\\" + name + " (" + std::to_string(line) + ")\n";
  }

  testing::TempDir tmp_;
};

TEST_F(StringSearcherTest, ScansWhatTheSelectionPicksInWalkOrder) {
  RecordingOutput output;
  EXPECT_EQ(Search(output, ""), WalkEnd::kCompleted);
  EXPECT_EQ(output.log,
            Line("a.txt", 1) + Line("a.txt", 2) + Line("sub\\c.txt", 2) + Line("z.txt", 1));
}

TEST_F(StringSearcherTest, QStopsBeforeTheEntryItWasPolledFor) {
  // Polls come before a.txt, b.exe, sub, c.txt, the end of sub, z.txt: other
  // keys are consumed one a poll, and q or Q ends the walk there.
  const struct {
    std::string keys;
    std::string log;
  } cases[] = {
      {"q", ""},
      {"xQ", Line("a.txt", 1) + Line("a.txt", 2)},
      {"xyzwq", Line("a.txt", 1) + Line("a.txt", 2) + Line("sub\\c.txt", 2)},
  };
  for (const auto& c : cases) {
    RecordingOutput output;
    EXPECT_EQ(Search(output, c.keys), WalkEnd::kStopped) << c.keys;
    EXPECT_EQ(output.log, c.log) << c.keys;
  }
}

TEST_F(StringSearcherTest, AnOutputThatGivesUpStopsTheWalk) {
  RecordingOutput output;
  output.limit = 1;
  EXPECT_EQ(Search(output, ""), WalkEnd::kStopped);
  EXPECT_EQ(output.log, Line("a.txt", 1));
}

}  // namespace
}  // namespace kotosagu
