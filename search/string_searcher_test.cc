// The search object in this process: a real tree, a recording output and a
// script of keys, so that selection, the q key and an output that gives up
// are seen hook by hook.
#include "search/string_searcher.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "testing/escape.h"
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

  void OnUnreadable(Unreadable, const std::string& path, int error) override {
    log += "unreadable " + path + " " + std::to_string(error) + "\n";
  }

 private:
  size_t taken_ = 0;
};

// How a case runs: on one thread, on several, on several as when
// descriptors are few (one file at a time, in walk order), and on several
// after a start on the searcher's thread alone, as a search starts by
// default. The output must be the same.
struct Threads {
  int workers;
  bool few_descriptors;
  bool alone_first = false;
  // The workers keep the process's table of descriptors, as where the host
  // gives none of their own.
  bool shared_table = false;
};

class StringSearcherTest : public ::testing::TestWithParam<Threads> {
 protected:
  void SetUp() override {
    tmp_.Write("a.txt", "abc\nabc\n");
    tmp_.Write("b.exe", "abc\n");
    tmp_.Write("sub/c.txt", "x\nabc\n");
    tmp_.Write("z.txt", "abc\n");
  }

  // Searches the temporary tree (or the folder `below` in it) for `text`
  // with the selection `spec` (by default every file but .exe ones) and
  // `keys`, on the test's threads.
  WalkEnd Search(RecordingOutput& output, const std::string& keys,
                 OrderedScansOptions parallel = {}, const std::string& text = "abc",
                 const std::string& spec = "-*.exe", const std::string& below = "") {
    StringSearcher searcher(text, output);
    EXPECT_TRUE(searcher.SetFileSpec(spec));
    EXPECT_TRUE(searcher.SetDrives(DriveEntry() + below));
    ScriptedKeys script(keys);
    parallel.workers = GetParam().workers;
    parallel.one_file_at_a_time = GetParam().few_descriptors;
    if (!GetParam().alone_first) parallel.threads_at_once = true;
    if (GetParam().shared_table) parallel.own_tables = false;
    return searcher.Search(script, parallel);
  }

  // The tree as a drive entry: its path on Windows, behind "c:" on POSIX.
  std::string DriveEntry() const {
    const std::string& path = tmp_.path();
    return path.size() > 1 && path[1] == ':' ? path : "c:" + path;
  }

  // The match line of `name`, a path below the tree with "\" between names:
  // the drive entry as stored (upper case), then the names as they are.
  std::string Line(const std::string& name, int line, const std::string& below = "") const {
    std::string entry = DriveEntry() + below;
    UpperAscii(&entry);
    return entry + "\\" + name + " (" + std::to_string(line) + ")\n";
  }

  // Writes the files "fI.txt" for I in [first, last) into the folder `below`
  // of the tree, each `text`, and returns their match lines, one each, at
  // `line`.
  std::string WriteFiles(int first, int last, const std::string& below, const std::string& text,
                         int line) {
    std::string lines;
    for (int i = first; i < last; ++i) {
      const std::string name = "f" + std::to_string(i) + ".txt";
      tmp_.Write(below + "/" + name, text);
      lines += Line(name, line, "\\" + below);
    }
    return lines;
  }

  testing::TempDir tmp_;
};

TEST_P(StringSearcherTest, ScansWhatTheSelectionPicksInWalkOrder) {
  RecordingOutput output;
  EXPECT_EQ(Search(output, ""), WalkEnd::kCompleted);
  EXPECT_EQ(output.log,
            Line("a.txt", 1) + Line("a.txt", 2) + Line("sub\\c.txt", 2) + Line("z.txt", 1));
}

TEST_P(StringSearcherTest, QStopsBeforeTheEntryItWasPolledFor) {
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

TEST_P(StringSearcherTest, HandsTheWalkToThreadsOnceTheFilesComeToMore) {
  // Twelve files of 128 KiB with a match each, a file larger than the
  // searcher's thread scans alone, and two more: the walk scans the first
  // eight itself, then goes on beside the workers from the ninth, and hands
  // them the large file. Every key poll is made once, where one thread
  // makes it: a q polled before a file after the handover stops the walk
  // there.
  constexpr size_t kFile = 128 * 1024;
  std::vector<std::string> names;
  for (int i = 10; i < 22; ++i) {
    names.push_back("f" + std::to_string(i) + ".txt");
    tmp_.Write("more/" + names.back(), std::string(kFile - 5, 'x') + "\nabc\n");
  }
  names.push_back("g1.txt");
  tmp_.Write("more/g1.txt", std::string(StringSearcher::kAloneBytes, 'x') + "\nabc\n");
  for (const char* name : {"h1.txt", "h2.txt"}) {
    names.push_back(name);
    tmp_.Write(std::string("more/") + name, "abc\n");
  }
  auto line_of = [](const std::string& name) { return name[0] == 'h' ? 1 : 2; };
  std::string all;
  for (const std::string& name : names) all += Line(name, line_of(name), "\\more");
  RecordingOutput output;
  EXPECT_EQ(Search(output, "", {}, "abc", "*.txt", "\\more"), WalkEnd::kCompleted);
  EXPECT_EQ(output.log, all);
  // Polls come before each file, then the end: the 11th is for f20.txt.
  for (size_t stop_at : {size_t{1}, size_t{8}, size_t{9}, size_t{11}, size_t{14}, size_t{16}}) {
    std::string keys(stop_at - 1, 'x');
    keys += 'q';
    std::string expected;
    for (size_t i = 0; i + 1 < stop_at && i < names.size(); ++i) {
      expected += Line(names[i], line_of(names[i]), "\\more");
    }
    RecordingOutput stopped;
    EXPECT_EQ(Search(stopped, keys, {}, "abc", "*.txt", "\\more"),
              stop_at <= names.size() + 1 ? WalkEnd::kStopped : WalkEnd::kCompleted)
        << stop_at;
    EXPECT_EQ(stopped.log, expected) << "q at poll " << stop_at;
  }
}

TEST_P(StringSearcherTest, AnOutputThatGivesUpStopsTheWalk) {
  RecordingOutput output;
  output.limit = 1;
  EXPECT_EQ(Search(output, ""), WalkEnd::kStopped);
  EXPECT_EQ(output.log, Line("a.txt", 1));
}

TEST_P(StringSearcherTest, KeepsTheWalkOrderWhenLaterFilesFinishFirst) {
  // Forty files, the first opened only after a while, so that where there
  // are workers the later ones are done first; then the same with small
  // bounds, so that the workers of later files wait for the output instead.
  std::string expected;
  for (int i = 10; i < 50; ++i) {
    tmp_.Write("many/f" + std::to_string(i) + ".txt", std::string(static_cast<size_t>(i), 'a'));
    for (int k = 0; k < i; ++k) expected += Line("f" + std::to_string(i) + ".txt", 1, "\\many");
  }
  for (size_t held : {size_t{256 * 1024}, size_t{64}}) {
    OrderedScansOptions parallel;
    parallel.window = held > 64 ? 0 : 4;
    parallel.held_bytes = held;
    parallel.before_open = [](std::uint64_t index) {
      if (index == 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    };
    RecordingOutput output;
    EXPECT_EQ(Search(output, "", parallel, "a", "*.txt", "\\many"), WalkEnd::kCompleted)
        << "held " << held;
    EXPECT_TRUE(output.log == expected) << "held " << held << ", got:\n"
                                        << output.log.substr(0, 600);
  }
}

TEST_P(StringSearcherTest, StartsMoreWorkersWhereFilesWaitForOne) {
  // The workers start as files come. Forty files behind a window of sixteen,
  // the first held open until another file is opened: the walk cannot end
  // meanwhile, so only a worker started for the files waiting behind the
  // first can open one.
  if (GetParam().workers < 2 || GetParam().few_descriptors || GetParam().alone_first) {
    GTEST_SKIP() << "one worker here, or none for files this small";
  }
  const std::string expected = WriteFiles(10, 50, "many", "abc\n", 1);
  OrderedScansOptions parallel;
  parallel.window = 16;
  std::atomic<bool> another_opened{false};
  std::atomic<bool> seen_while_first_waited{false};
  parallel.before_open = [&](std::uint64_t index) {
    if (index != 0) {
      another_opened = true;
      return;
    }
    for (int i = 0; i < 2000 && !another_opened.load(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    seen_while_first_waited = another_opened.load();
  };
  RecordingOutput output;
  EXPECT_EQ(Search(output, "", parallel, "abc", "*.txt", "\\many"), WalkEnd::kCompleted);
  EXPECT_TRUE(seen_while_first_waited.load());
  EXPECT_EQ(output.log, expected);
}

TEST_P(StringSearcherTest, TheHeadsWorkerNeverWaitsForItsOwnLines) {
  // A log with a match in every block: its worker hands the lines of each
  // block to the output as it goes, and the writer may wait a while for
  // more lines of the head, but not on the head's own thread, where none
  // can come while it waits.
  if (GetParam().workers < 2) GTEST_SKIP() << "no workers: the walk's thread writes as it scans";
  std::string log;
  for (int block = 0; block < 20; ++block) log += std::string(64 * 1024 - 5, 'x') + "\nabc\n";
  tmp_.Write("log/app.log", log);
  std::string expected;
  for (int block = 1; block <= 20; ++block) expected += Line("app.log", 2 * block, "\\log");
  OrderedScansOptions parallel;
  std::atomic<std::thread::id> head_worker{};
  std::atomic<int> waited_on_itself{0};
  parallel.before_open = [&](std::uint64_t index) {
    if (index == 0) head_worker = std::this_thread::get_id();
  };
  parallel.lingers = [&](std::uint64_t head) {
    if (head == 0 && std::this_thread::get_id() == head_worker.load()) ++waited_on_itself;
  };
  RecordingOutput output;
  EXPECT_EQ(Search(output, "", parallel, "abc", "*.log", "\\log"), WalkEnd::kCompleted);
  EXPECT_EQ(output.log, expected);
  EXPECT_NE(head_worker.load(), std::thread::id());
  EXPECT_EQ(waited_on_itself.load(), 0);
}

TEST_P(StringSearcherTest, WithDescriptorsFewTheWalkScansItsFilesItself) {
  // One file open at a time, in walk order: handing each to a worker and
  // waiting for it would only add two wake-ups a file, so every file is
  // opened on the thread that walked to it.
  if (GetParam().workers < 2 || !GetParam().few_descriptors) {
    GTEST_SKIP() << "files are opened one at a time only where descriptors are few";
  }
  std::string expected;
  for (const std::string dir : {"d1", "d2", "d3"}) {
    for (int i = 10; i < 20; ++i) {
      const std::string name = "f" + std::to_string(i) + ".txt";
      tmp_.Write("few/" + dir + "/" + name, "x\nabc\n");
      expected += Line(dir + "\\" + name, 2, "\\few");
    }
  }
  // Records the thread that walks to each file, in walk order.
  class WalkThreads : public StringSearcher {
   public:
    using StringSearcher::StringSearcher;
    void OnListedFile(const FindRecord& entry, const std::string& path) override {
      threads.push_back(std::this_thread::get_id());
      StringSearcher::OnListedFile(entry, path);
    }
    std::vector<std::thread::id> threads;
  };
  RecordingOutput output;
  WalkThreads searcher("abc", output);
  ASSERT_TRUE(searcher.SetFileSpec("*.txt"));
  ASSERT_TRUE(searcher.SetDrives(DriveEntry() + "\\few"));
  std::vector<std::thread::id> opened(30);
  OrderedScansOptions parallel;
  parallel.workers = GetParam().workers;
  parallel.one_file_at_a_time = true;
  parallel.threads_at_once = true;
  parallel.before_open = [&](std::uint64_t index) {
    if (index < opened.size()) opened[index] = std::this_thread::get_id();
  };
  ScriptedKeys no_keys("");
  EXPECT_EQ(searcher.Search(no_keys, parallel), WalkEnd::kCompleted);
  ASSERT_EQ(searcher.threads.size(), opened.size());
  EXPECT_EQ(opened, searcher.threads);
  EXPECT_EQ(output.log, expected);
}

TEST_P(StringSearcherTest, ReadsAheadOfTheWorkersWithoutChangingWhatIsFound) {
  // As from a disk: each worker asks for the reads of a file well ahead of
  // its own while that file's worker may be opening it, and the walk fills
  // the slots behind them. Run under ThreadSanitizer, this checks the
  // hand-over of each file's hold.
  const std::string expected = WriteFiles(100, 400, "many", "x\nabc\n", 2);
  OrderedScansOptions parallel;
  parallel.window = 64;
  parallel.from_disk = true;
  RecordingOutput output;
  EXPECT_EQ(Search(output, "", parallel, "abc", "*.txt", "\\many"), WalkEnd::kCompleted);
  EXPECT_EQ(output.log, expected);
}

TEST_P(StringSearcherTest, HandsOverFilesFromNoMoreDirectoriesThanAllowed) {
  // One file in each of six directories, the first opened only after a
  // while. With files from two directories in flight at most, no worker
  // opens the third file before the first is done; the output is the same.
  // Files are opened through before_open only where workers take them: the
  // first is larger than a search scans on one thread before threads start,
  // so that they take it after such a start too, and on one thread the
  // bound is not looked at.
#ifdef _WIN32
  GTEST_SKIP() << "a held file keeps no directory open on Windows, so nothing bounds them";
#endif
  std::string expected;
  for (int i = 0; i < 6; ++i) {
    std::string dir = "d" + std::to_string(i);
    const std::string padding(i == 0 ? StringSearcher::kAloneBytes + 1 : 0, 'x');
    tmp_.Write("deep/" + dir + "/f.txt", "abc\n" + padding);
    expected += Line(dir + "\\f.txt", 1, "\\deep");
  }
  OrderedScansOptions parallel;
  parallel.directories = 2;
  std::atomic<bool> first_done{false};
  std::atomic<std::uint64_t> opened_early{0};
  std::atomic<int> opened{0};
  parallel.before_open = [&](std::uint64_t index) {
    ++opened;
    if (index == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      first_done = true;
    } else if (index >= 2 && !first_done.load()) {
      opened_early = index;
    }
  };
  RecordingOutput output;
  EXPECT_EQ(Search(output, "", parallel, "abc", "*.txt", "\\deep"), WalkEnd::kCompleted);
  if (GetParam().workers > 1) {
    EXPECT_EQ(opened.load(), 6);
    EXPECT_EQ(opened_early.load(), 0u);
  }
  EXPECT_EQ(output.log, expected);
}

#ifndef _WIN32
// While it lives, the process may open no more files: the open-file limit is
// lowered to just above the highest descriptor open, and every free one
// below it is taken. Both are given back when it goes.
class NoFreeDescriptors {
 public:
  NoFreeDescriptors() {
    getrlimit(RLIMIT_NOFILE, &saved_);
    int highest = 0;
    for (int fd = 0; fd < 4096; ++fd) {
      if (fcntl(fd, F_GETFD) != -1) highest = fd;
    }
    rlimit lowered = saved_;
    lowered.rlim_cur = static_cast<rlim_t>(highest) + 1;
    setrlimit(RLIMIT_NOFILE, &lowered);
    for (int fd; (fd = open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) taken_.push_back(fd);
  }
  ~NoFreeDescriptors() {
    for (int fd : taken_) close(fd);
    setrlimit(RLIMIT_NOFILE, &saved_);
  }

 private:
  rlimit saved_;
  std::vector<int> taken_;
};

TEST_P(StringSearcherTest, DescriptorsThatRunOutMidSearchComeBackFromTheWalk) {
  // chain/x/y/z holds twelve files. By the time the first is opened, the
  // others are scanned as far as the window of four reaches, the walk waits
  // for room with x and y open, and no descriptor is free: the head must
  // get one from the walk's levels, however the walk waits, and every file
  // after it too, as descriptors come back. The first is larger than a
  // search scans on one thread before threads start, so that it is the
  // workers' first file there too, and the walk has files left to wait with.
  // The squeeze is made where the first file is opened: the workers keep
  // the process's table, which the walk's levels are in.
  if (GetParam().workers < 2) {
    GTEST_SKIP() << "no worker opens a file, so nothing takes the descriptors mid-search";
  }
  std::string expected;
  for (int i = 10; i < 22; ++i) {
    std::string name = "f" + std::to_string(i) + ".txt";
    const std::string padding(i == 10 ? StringSearcher::kAloneBytes + 1 : 0, 'x');
    tmp_.Write("chain/x/y/z/" + name, "abc\n" + padding);
    expected += Line("x\\y\\z\\" + name, 1, "\\chain");
  }
  std::unique_ptr<NoFreeDescriptors> taken;
  bool squeezed = false;
  OrderedScansOptions parallel;
  parallel.own_tables = false;
  parallel.window = 4;
  parallel.before_open = [&](std::uint64_t index) {
    if (index != 0) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    taken = std::make_unique<NoFreeDescriptors>();
    squeezed = true;
  };
  RecordingOutput output;
  WalkEnd end = Search(output, "", parallel, "abc", "*.txt", "\\chain");
  taken.reset();
  EXPECT_TRUE(squeezed);
  EXPECT_EQ(end, WalkEnd::kCompleted);
  EXPECT_EQ(output.log, expected);
}

TEST_P(StringSearcherTest, TheHeadIsGivenUpOnlyWhenNothingHeldForLaterComesBack) {
  // The first file is opened only once the files after it are taken: the
  // later ones of dic/, full of matches, each open in a worker that waits
  // for the output to reach it, and one in each of six directories, kept
  // open for them; then every free descriptor goes. The first file must
  // get one of those held for later work, and every file after it in turn.
  if (GetParam().workers < 2 || GetParam().few_descriptors) {
    GTEST_SKIP() << "nothing is held for later where files are opened one at a time";
  }
  std::string expected;
  std::string heavy;
  for (int i = 0; i < 2000; ++i) heavy += "abc\n";
  for (int i = 10; i < 14; ++i) {
    const std::string name = "f" + std::to_string(i) + ".txt";
    const std::string padding(i == 10 ? StringSearcher::kAloneBytes + 1 : 0, 'x');
    tmp_.Write("held/dic/" + name, heavy + padding);
    for (int line = 1; line <= 2000; ++line) expected += Line("dic\\" + name, line, "\\held");
  }
  for (int i = 0; i < 6; ++i) {
    const std::string dir = "s" + std::to_string(i);
    tmp_.Write("held/" + dir + "/f.txt", "abc\n");
    expected += Line(dir + "\\f.txt", 1, "\\held");
  }
  std::unique_ptr<NoFreeDescriptors> taken;
  std::atomic<int> later_opened{0};
  OrderedScansOptions parallel;
  // The workers' files, the walk's levels and the squeeze in one table.
  parallel.own_tables = false;
  parallel.held_bytes = 1024;
  parallel.before_open = [&](std::uint64_t index) {
    if (index != 0) {
      ++later_opened;
      return;
    }
    for (int i = 0; i < 2000 && later_opened.load() < 3; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    taken = std::make_unique<NoFreeDescriptors>();
  };
  RecordingOutput output;
  WalkEnd end = Search(output, "", parallel, "abc", "*.txt", "\\held");
  taken.reset();
  EXPECT_EQ(end, WalkEnd::kCompleted);
  EXPECT_TRUE(output.log == expected) << output.log.substr(0, 300);
}
#endif

// A character that code page 932 cannot write, é here, is one character in
// text decoded from another encoding, and equal only to itself; in code
// page 932 text, 0x86 0xE9 (the last of the three units of é's form in
// decoded text) is a pair that code page leaves unassigned, a unit of its
// own. A search string given as bytes is code page 932, whatever those
// bytes are in decoded text; one converted from Unicode holds é itself.
TEST(StringSearcherOwnCharacterTest, IsOneCharacterEqualOnlyToItself) {
  testing::TempDir tmp;
  tmp.Write("u/a.txt", "a\xC3\xA9\n");                               // UTF-8
  tmp.Write("u/b.txt", std::string("\xFF\xFE\x61\0\xE9\0\n\0", 8));  // UTF-16LE, marked
  tmp.Write("u/c.txt", "a\x86\xE9\n");                               // code page 932
  tmp.Write("e/d.txt", "a\x8F\xAB\xB1\n");                           // EUC-JP (JIS X 0212)
  const std::string form = "\x85\x80\x86\x81\x86\xE9";               // é's own form
  const struct {
    std::string search;
    SearchSource source;
    Encoding reading;
    std::string folder, found;  // the files matched, one letter a match
  } cases[] = {
      // The empty pattern matches at every character: a and é, a and the pair.
      {"", SearchSource::kRaw, Encoding::kAuto, "u", "aabbcc"},
      {"", SearchSource::kRaw, Encoding::kEucJp, "e", "dd"},
      {"\x86\xE9", SearchSource::kRaw, Encoding::kAuto, "u", "c"},
      {"\x86\xE9", SearchSource::kRaw, Encoding::kCp932, "u", "c"},
      {"\x86\xE9", SearchSource::kRaw, Encoding::kUtf8, "u", ""},
      {"\x86\xE9", SearchSource::kRaw, Encoding::kUtf16Le, "u", ""},
      {"\x86\xE9", SearchSource::kRaw, Encoding::kEucJp, "e", ""},
      {form, SearchSource::kRaw, Encoding::kAuto, "u", ""},
      {form, SearchSource::kConverted, Encoding::kAuto, "u", "ab"},
      {form, SearchSource::kConverted, Encoding::kEucJp, "e", ""},
  };
  for (const auto& c : cases) {
    const std::string& path = tmp.path();
    std::string entry = (path.size() > 1 && path[1] == ':' ? path : "c:" + path) + "\\" + c.folder;
    UpperAscii(&entry);  // as the walk stores a drive entry
    std::string expected;
    for (char name : c.found) expected += entry + "\\" + name + ".txt (1)\n";
    RecordingOutput output;
    StringSearcher searcher(c.search, output, c.reading, c.source);
    EXPECT_TRUE(searcher.SetFileSpec("*.txt"));
    EXPECT_TRUE(searcher.SetDrives(entry));
    ScriptedKeys keys("");
    OrderedScansOptions one_thread;
    one_thread.workers = 1;
    EXPECT_EQ(searcher.Search(keys, one_thread), WalkEnd::kCompleted);
    EXPECT_EQ(output.log, expected) << "search " << testing::Escape(c.search) << ", "
                                    << (c.source == SearchSource::kRaw ? "raw" : "converted")
                                    << ", reading " << static_cast<int>(c.reading);
  }
}

INSTANTIATE_TEST_SUITE_P(Threads, StringSearcherTest,
                         ::testing::Values(Threads{1, false}, Threads{3, false}, Threads{3, true},
                                           Threads{3, false, true}, Threads{3, false, false, true},
                                           Threads{3, true, false, true}),
                         [](const ::testing::TestParamInfo<Threads>& info) {
                           return std::to_string(info.param.workers) + "Threads" +
                                  (info.param.few_descriptors ? "FewDescriptors" : "") +
                                  (info.param.alone_first ? "AloneFirst" : "") +
                                  (info.param.shared_table ? "SharedTable" : "");
                         });

}  // namespace
}  // namespace kotosagu
