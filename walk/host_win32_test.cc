// The Windows host layer over real trees made with the wide calls, as CI
// runs it: under Wine. A case that needs what Wine cannot make (links made
// by a Windows program, holes the file system reports) says so and is
// skipped there; one that needs what only Wine shows (POSIX links and
// FIFOs) is skipped elsewhere.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <gtest/gtest.h>
#include <windows.h>
#include <winioctl.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "testing/recording_walker.h"
#include "testing/same_output.h"
#include "testing/sjis.h"
#include "testing/temp_dir.h"
#include "testing/wide_path.h"
#include "walk/ascii_case.h"
#include "walk/host_dirs.h"
#include "walk/host_file.h"
#include "walk/key_source.h"

namespace kotosagu {
namespace {

using testing::LongPath;
using testing::RecordingWalker;
using testing::SameOutput;
using testing::Sjis;
using testing::Utf8;
using testing::Wide;
using Names = std::vector<std::string>;

bool UnderWine() {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// "error N (the host's text for it)", for the reason of a skip.
std::string ErrorText(DWORD error) {
  char text[256] = "";
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                           error, 0, text, sizeof text, nullptr);
  while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r' || text[n - 1] == '.')) --n;
  return "error " + std::to_string(error) + (n > 0 ? " (" + std::string(text, n) + ")" : "");
}

bool Exists(const std::wstring& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The current level of `walk` as HostWalk::List gives it: each name in UTF-8,
// with "\" after a directory's. The records go to `records` when given.
Names List(HostWalk& walk, std::vector<FindRecord>* records = nullptr) {
  std::vector<FindRecord> local;
  if (records == nullptr) records = &local;
  records->clear();
  walk.List(records);
  Names names;
  for (const FindRecord& record : *records) {
    names.push_back(Utf8(record.name) + (record.attributes & kAttributeDirectory ? "\\" : ""));
  }
  return names;
}

// A file read as the search reads it: each hole HostFile reports stands
// for its zeros, the rest comes in blocks of `block` bytes.
struct Reading {
  bool opened = false;
  std::string bytes;
  std::uint64_t skipped = 0;  // bytes of holes passed over
};

Reading ReadThrough(const FindRecord& entry, size_t block = 64 * 1024) {
  Reading reading;
  HostFile file;
  reading.opened = file.Open(entry);
  std::vector<unsigned char> buffer(block);
  for (;;) {
    if (std::uint64_t hole = file.SkipHole()) {
      reading.skipped += hole;
      reading.bytes.append(hole, '\0');
      continue;
    }
    size_t n = file.Read(buffer.data(), buffer.size());
    if (n == 0) break;
    reading.bytes.append(reinterpret_cast<const char*>(buffer.data()), n);
  }
  return reading;
}

// Puts the current directory back as the test found it.
class CurrentDirectoryKeeper {
 public:
  CurrentDirectoryKeeper() {
    saved_.resize(GetCurrentDirectoryW(0, nullptr));
    saved_.resize(GetCurrentDirectoryW(static_cast<DWORD>(saved_.size()), saved_.data()));
  }
  ~CurrentDirectoryKeeper() { SetCurrentDirectoryW(saved_.c_str()); }

 private:
  std::wstring saved_;
};

class HostWin32Test : public ::testing::Test {
 protected:
  std::string Full(const std::string& relative) const {
    return relative.empty() ? tmp_.path() : tmp_.path() + "\\" + relative;
  }
  std::wstring Path(const std::string& relative) const { return LongPath(Full(relative)); }
  // `relative` below the temporary folder as a drive entry.
  std::string Entry(const std::string& relative = "") const { return Sjis(Full(relative)); }

  // What Start makes of `utf8`, stored as the drive list stores it (upper
  // case byte by byte): the listing there, joined by spaces, or "(nothing)".
  std::string Landing(const std::string& utf8) {
    std::string entry = Sjis(utf8);
    UpperAscii(&entry);
    HostWalk walk;
    if (!walk.Start(entry)) return "(nothing)";
    std::string joined;
    for (const std::string& name : List(walk)) joined += (joined.empty() ? "" : " ") + name;
    return joined;
  }

  // The recorded walk of `drive_entry` with the patterns of `spec`, each
  // file read, in UTF-8, with the drive entry as stored written as "ROOT".
  std::string RecordedWalk(const std::string& drive_entry, const std::string& spec) {
    RecordingWalker walker;
    walker.read_files = true;
    EXPECT_TRUE(walker.SetFileSpec(spec));
    EXPECT_TRUE(walker.SetDrives(drive_entry));
    NoKeys keys;
    EXPECT_EQ(walker.Run(keys), WalkEnd::kCompleted);
    std::string root = drive_entry;
    UpperAscii(&root);
    std::string log = walker.log;
    for (size_t at = log.find(root); at != std::string::npos; at = log.find(root, at + 4)) {
      log.replace(at, root.size(), "ROOT");
    }
    return Utf8(log);
  }

  testing::TempDir tmp_;
};

TEST_F(HostWin32Test, ListsFilesAndDirectoriesInByteOrderOfTheirCodePage932Names) {
  // In code page 932 ー (0x815B) comes before あ (0x82A0), in UTF-16 after
  // it (U+30FC, U+3042); "C" comes before "b" byte-wise, after it in the
  // case-blind order of NTFS. They are made in none of these orders.
  tmp_.Write("ｱ", "");
  tmp_.MakeDir("漢");
  tmp_.Write("あ", "");
  tmp_.MakeDir("ー");
  tmp_.Write("b", "");
  tmp_.MakeDir("C");
  HostWalk walk;
  ASSERT_TRUE(walk.Start(Entry()));
  EXPECT_EQ(List(walk), (Names{"C\\", "b", "ー\\", "あ", "漢\\", "ｱ"}));
}

TEST_F(HostWin32Test, WalksATreeInByteOrderOfItsCodePage932Names) {
  // The names of the listing above, with files in the folders, walked as
  // the search walks them: every hook in order, and each file read.
  tmp_.Write("ｱ", "half-width a");
  tmp_.Write("漢\\字.txt", "kanji");
  tmp_.Write("あ", "hiragana");
  tmp_.MakeDir("ー\\empty");
  tmp_.Write("ー\\b.TXT", "long mark");
  tmp_.Write("b", "b");
  tmp_.Write("C\\a.txt", "c");
  EXPECT_EQ(RecordedWalk(Entry(), "*.txt"), R"(enter ROOT\C
listed ROOT\C\a.txt = c
leave ROOT\C
unlisted ROOT\b = b
enter ROOT\ー
listed ROOT\ー\b.TXT = long mark
enter ROOT\ー\empty
leave ROOT\ー\empty
leave ROOT\ー
unlisted ROOT\あ = hiragana
enter ROOT\漢
listed ROOT\漢\字.txt = kanji
leave ROOT\漢
unlisted ROOT\ｱ = half-width a
)");
}

TEST_F(HostWin32Test, GivesTheDosAttributesOfTheListing) {
  // Each file is given the archive bit with the others: Windows sets
  // exactly the bits given, and Wine keeps that one on every file.
  struct Case {
    const char* name;
    bool directory;
    DWORD set;  // 0: left as made
    unsigned expected;
  };
  const Case cases[] = {
      {"archive", false, FILE_ATTRIBUTE_ARCHIVE, kAttributeArchive},
      {"hidden", false, FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN,
       kAttributeArchive | kAttributeHidden},
      {"readonly", false, FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY,
       kAttributeArchive | kAttributeReadOnly},
      {"system", false, FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM,
       kAttributeArchive | kAttributeHidden | kAttributeSystem},
      {"z folder", true, 0, kAttributeDirectory},
      {"z hidden folder", true, FILE_ATTRIBUTE_HIDDEN, kAttributeDirectory | kAttributeHidden},
      {"z system folder", true, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM,
       kAttributeDirectory | kAttributeHidden | kAttributeSystem},
  };
  Names expected;
  for (const Case& c : cases) {
    if (c.directory) {
      tmp_.MakeDir(c.name);
    } else {
      tmp_.Write(c.name, "");
    }
    if (c.set != 0) {
      ASSERT_TRUE(SetFileAttributesW(Path(c.name).c_str(), c.set)) << c.name;
    }
    expected.push_back(std::string(c.name) + " " + std::to_string(c.expected));
  }
  HostWalk walk;
  ASSERT_TRUE(walk.Start(Entry()));
  std::vector<FindRecord> records;
  List(walk, &records);
  Names got;
  for (const FindRecord& record : records) {
    got.push_back(record.name + " " + std::to_string(record.attributes));
  }
  EXPECT_EQ(got, expected);
}

TEST_F(HostWin32Test, OpensAndEntersNamesWithoutACodePage932FormByTheirWideNames) {
  // Hangul and these Latin letters have no code page 932 form. The four
  // files list alike as "?.txt", in the order of their wide names (Ö U+00D6,
  // ä U+00E4, 각 U+AC01, 한 U+D55C), which is not the case-blind order of
  // the host, and each opens as itself.
  tmp_.Write("한.txt", "han");
  tmp_.Write("각.txt", "gak");
  tmp_.Write("ä.txt", "a");
  tmp_.Write("Ö.txt", "O");
  tmp_.Write("漢한\\inner.txt", "inner");
  tmp_.Write("\xF0\x9F\x98\x80.txt", "emoji");  // U+1F600, a surrogate pair
  HostWalk walk;
  ASSERT_TRUE(walk.Start(Entry()));
  std::vector<FindRecord> records;
  Names names = List(walk, &records);
  ASSERT_EQ(names.size(), 6u);
  Names seen;  // each file as NAME=CONTENT, each directory as NAME\.
  const FindRecord* folder = nullptr;
  for (size_t i = 0; i < records.size(); ++i) {
    if (records[i].attributes & kAttributeDirectory) {
      seen.push_back(names[i]);
      folder = &records[i];
    } else {
      seen.push_back(names[i] + "=" + ReadThrough(records[i]).bytes);
    }
  }
  // The host gives the emoji one "?" or one for each half of the pair.
  auto emoji = std::find_if(seen.begin(), seen.end(), [](const std::string& s) {
    size_t marks = s.find_first_not_of('?');
    return marks > 0 && marks != std::string::npos && s.substr(marks) == ".txt=emoji";
  });
  ASSERT_NE(emoji, seen.end()) << ::testing::PrintToString(seen);
  seen.erase(emoji);
  EXPECT_EQ(seen, (Names{"?.txt=O", "?.txt=a", "?.txt=gak", "?.txt=han", "漢?\\"}));

  ASSERT_NE(folder, nullptr);
  ASSERT_EQ(walk.Descend(*folder), Descent::kEntered);
  std::vector<FindRecord> inside;
  ASSERT_EQ(List(walk, &inside), Names{"inner.txt"});
  EXPECT_EQ(ReadThrough(inside[0]).bytes, "inner");
  EXPECT_TRUE(walk.Ascend());
}

TEST_F(HostWin32Test, WalksDownAndBackUpAPathFarLongerThanTheUsualLimit) {
  Names levels;
  std::string chain;
  while (Full(chain).size() < 1200) {
    levels.push_back("level " + std::to_string(levels.size()) + " " + std::string(90, '-'));
    chain += (chain.empty() ? "" : "\\") + levels.back();
  }
  std::string bottom = tmp_.Write(chain + "\\bottom.txt", "at the bottom");
  ASSERT_GT(bottom.size(), 1000u);

  HostWalk walk;
  ASSERT_TRUE(walk.Start(Entry()));
  std::vector<FindRecord> records;
  for (const std::string& level : levels) {
    ASSERT_EQ(List(walk, &records), Names{level + "\\"});
    ASSERT_EQ(walk.Descend(records[0]), Descent::kEntered) << level;
  }
  ASSERT_EQ(List(walk, &records), Names{"bottom.txt"});
  EXPECT_EQ(ReadThrough(records[0]).bytes, "at the bottom");
  for (const std::string& level : levels) EXPECT_TRUE(walk.Ascend()) << level;
  EXPECT_EQ(List(walk), Names{levels[0] + "\\"});

  // The whole path as a drive entry of its own.
  ASSERT_TRUE(walk.Start(Entry(chain)));
  ASSERT_EQ(List(walk, &records), Names{"bottom.txt"});
  EXPECT_EQ(ReadThrough(records[0]).bytes, "at the bottom");

  // The walk down the chain and back, as the search walks it.
  std::string expected, path = "ROOT";
  for (const std::string& level : levels) {
    path += "\\" + level;
    expected += "enter " + path + "\n";
  }
  expected += "listed " + path + "\\bottom.txt = at the bottom\n";
  for (size_t i = levels.size(); i-- > 0;) {
    expected += "leave " + path + "\n";
    path.resize(path.size() - levels[i].size() - 1);
  }
  EXPECT_EQ(RecordedWalk(Entry(), "*.txt"), expected);
}

TEST_F(HostWin32Test, EntersOnlyWhatIsStillADirectoryAndGoesBackOnlyToTheSameOne) {
  tmp_.MakeDir("gone");
  tmp_.MakeDir("now a file");
  tmp_.MakeDir("stays\\below");
  HostWalk walk;
  ASSERT_TRUE(walk.Start(Entry()));
  std::vector<FindRecord> records;
  ASSERT_EQ(List(walk, &records), (Names{"gone\\", "now a file\\", "stays\\"}));
  ASSERT_TRUE(RemoveDirectoryW(Path("gone").c_str()));
  ASSERT_TRUE(RemoveDirectoryW(Path("now a file").c_str()));
  tmp_.Write("now a file", "");
  EXPECT_EQ(walk.Descend(records[0]), Descent::kPassedOver);
  EXPECT_EQ(walk.Descend(records[1]), Descent::kPassedOver);

  ASSERT_EQ(walk.Descend(records[2]), Descent::kEntered);
  std::vector<FindRecord> below;
  ASSERT_EQ(List(walk, &below), Names{"below\\"});
  ASSERT_EQ(walk.Descend(below[0]), Descent::kEntered);
  // Another folder takes the name of the one above: the way back up no
  // longer leads to it.
  ASSERT_TRUE(MoveFileW(Path("stays").c_str(), Path("moved").c_str()));
  tmp_.MakeDir("stays");
  EXPECT_FALSE(walk.Ascend());
}

TEST_F(HostWin32Test, ListsNothingOfADirectoryThatCannotBeReadAndOpensNoFileThatCannot) {
  // The tests run as root, whom no POSIX rights keep out, but Windows and
  // Wine alike refuse a directory or file to anyone while it is held open
  // without sharing.
  tmp_.Write("held\\inside.txt", "");
  tmp_.Write("held.txt", "");
  HostWalk walk;
  ASSERT_TRUE(walk.Start(Entry()));
  std::vector<FindRecord> records;
  ASSERT_EQ(List(walk, &records), (Names{"held\\", "held.txt"}));
  HANDLE folder = CreateFileW(Path("held").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  HANDLE file =
      CreateFileW(Path("held.txt").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(folder, INVALID_HANDLE_VALUE);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  Descent descent = walk.Descend(records[0]);
  EXPECT_NE(descent, Descent::kPassedOver);
  if (descent == Descent::kEntered) {
    EXPECT_EQ(List(walk), Names{});
    EXPECT_TRUE(walk.Ascend());
  }
  EXPECT_FALSE(ReadThrough(records[1]).opened);
  CloseHandle(folder);
  CloseHandle(file);
}

// The tree of the drive entry cases; the folders' listings tell where an
// entry landed. Under many\ three names equal アィ ignoring case byte by
// byte: アッ, ヂィ and ヂッ (second bytes 0x41 and 0x62, 0x61 and 0x42, 0x61
// and 0x62).
void MakeDriveTree(const testing::TempDir& tmp) {
  tmp.Write("tree\\file.txt", "");
  tmp.Write("tree\\Sub\\sub.txt", "");
  tmp.Write("tree\\ヂッ\\one.txt", "");
  tmp.Write("many\\ヂッ\\c.txt", "");
  tmp.Write("many\\ヂィ\\b.txt", "");
  tmp.Write("many\\アッ\\a.txt", "");
  tmp.Write("cwd\\cwd.txt", "");
  tmp.Write("cwd\\rel\\rel.txt", "");
}

TEST_F(HostWin32Test, StartsWhereEachFormOfDriveEntryLeads) {
  MakeDriveTree(tmp_);
  std::string drive = tmp_.path().substr(0, 2);  // "X:"
  std::string here = tmp_.path();
  CurrentDirectoryKeeper keeper;
  ASSERT_TRUE(SetCurrentDirectoryW(Wide(here + "\\cwd").c_str()));
  struct Case {
    std::string entry;
    std::string landing;
  };
  const Case cases[] = {
      {here + "\\tree", "Sub\\ file.txt ヂッ\\"},
      {here + "/tree/sub", "sub.txt"},
      {here + "\\tree\\.\\Sub\\..\\Sub\\", "sub.txt"},
      // ヂッ stored as アィ: not on disk as that, found ignoring case.
      {here + "\\tree\\ヂッ", "one.txt"},
      // The first in byte order of those that equal it so.
      {here + "\\many\\ヂッ", "a.txt"},
      {here + "\\tree\\file.txt", "(nothing)"},
      {here + "\\tree\\nothing", "(nothing)"},
      // Relative to the drive's current directory.
      {drive + ".", "cwd.txt rel\\"},
      {drive + "rel", "rel.txt"},
      {drive + "..\\cwd/rel", "rel.txt"},
      {drive + "nothing", "(nothing)"},
      {"tree", "(nothing)"},
  };
  for (const Case& c : cases) EXPECT_EQ(Landing(c.entry), c.landing) << c.entry;
  // The drive alone is its root, as the paths printed below it say.
  EXPECT_EQ(Landing(drive), Landing(drive + "\\"));
  EXPECT_NE(Landing(drive), Landing(drive + "."));
}

TEST_F(HostWin32Test, TakesTheCurrentDirectoryOfAnotherDriveFromItsVariable) {
  MakeDriveTree(tmp_);
  std::string drive = tmp_.path().substr(0, 2);
  std::wstring other;
  DWORD drives = GetLogicalDrives();
  for (wchar_t letter = L'A'; letter <= L'Z' && other.empty(); ++letter) {
    std::wstring root = std::wstring(1, letter) + L":\\";
    DWORD attributes = GetFileAttributesW(root.c_str());
    if ((drives & (1u << (letter - L'A'))) && letter != static_cast<wchar_t>(drive[0]) &&
        attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      other = root;
    }
  }
  if (other.empty()) GTEST_SKIP() << "no drive but " << drive;
  // The current directory of each drive but the current one is kept in the
  // variable "=X:" (the command shell sets it); GetFullPathNameW reads it,
  // under Wine too.
  std::wstring name = L"=" + Wide(drive);
  std::wstring saved(MAX_PATH * 4, L'\0');
  DWORD n = GetEnvironmentVariableW(name.c_str(), saved.data(), static_cast<DWORD>(saved.size()));
  CurrentDirectoryKeeper keeper;
  ASSERT_TRUE(SetCurrentDirectoryW(other.c_str()));
  ASSERT_TRUE(SetEnvironmentVariableW(name.c_str(), Wide(tmp_.path() + "\\cwd").c_str()));
  EXPECT_EQ(Landing(drive + "rel"), "rel.txt");
  EXPECT_EQ(Landing(drive + "."), "cwd.txt rel\\");
  EXPECT_EQ(Landing(drive), Landing(drive + "\\"));
  SetEnvironmentVariableW(name.c_str(), n > 0 && n < saved.size() ? saved.c_str() : nullptr);
}

// Makes a junction at the empty folder `path` that leads to the folder
// `target` (a full path). Returns 0 or the host's error.
DWORD MakeJunction(const std::wstring& path, const std::wstring& target) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return GetLastError();
  // The mount point layout: tag, data length, reserved, then the offsets
  // and lengths of the substitute and print names, then the names, each
  // ending in a null.
  std::wstring substitute = L"\\??\\" + target;
  WORD substitute_bytes = static_cast<WORD>(substitute.size() * sizeof(wchar_t));
  WORD print_bytes = static_cast<WORD>(target.size() * sizeof(wchar_t));
  std::vector<WORD> words = {0, substitute_bytes, static_cast<WORD>(substitute_bytes + 2),
                             print_bytes};
  words.insert(words.end(), substitute.begin(), substitute.end());
  words.push_back(0);
  words.insert(words.end(), target.begin(), target.end());
  words.push_back(0);
  std::vector<char> buffer(8 + words.size() * sizeof(WORD));
  DWORD tag = IO_REPARSE_TAG_MOUNT_POINT;
  WORD length = static_cast<WORD>(words.size() * sizeof(WORD));
  std::copy_n(reinterpret_cast<const char*>(&tag), 4, buffer.data());
  std::copy_n(reinterpret_cast<const char*>(&length), 2, buffer.data() + 4);
  std::copy_n(reinterpret_cast<const char*>(words.data()), length, buffer.data() + 8);
  DWORD returned = 0;
  DWORD error = DeviceIoControl(h, FSCTL_SET_REPARSE_POINT, buffer.data(),
                                static_cast<DWORD>(buffer.size()), nullptr, 0, &returned, nullptr)
                    ? 0
                    : GetLastError();
  CloseHandle(h);
  return error;
}

TEST_F(HostWin32Test, PassesOverLinksAndJunctionsEvenInPlaceOfWhatWasListed) {
  tmp_.Write("target.txt", "target");
  tmp_.Write("target\\inner.txt", "inner");
  tmp_.Write("file link", "a file when listed");
  tmp_.MakeDir("folder link");
  tmp_.MakeDir("junction");
  HostWalk walk;
  ASSERT_TRUE(walk.Start(Entry()));
  std::vector<FindRecord> listed;
  ASSERT_EQ(List(walk, &listed),
            (Names{"file link", "folder link\\", "junction\\", "target\\", "target.txt"}));

  // Each listed entry gives way to a link to the target of its kind, where
  // the host can make one.
  std::string missing;
  auto made = [&](const char* name, BOOL reported) {
    DWORD error = GetLastError();
    if (reported && Exists(Path(name))) return true;
    missing += std::string(missing.empty() ? "" : "; ") + name + ": " +
               (reported ? "reported made, but nothing is there" : ErrorText(error));
    return false;
  };
  ASSERT_TRUE(DeleteFileW(Path("file link").c_str()));
  ASSERT_TRUE(RemoveDirectoryW(Path("folder link").c_str()));
  constexpr DWORD kAnyUser = SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE;
  bool file_link =
      made("file link", CreateSymbolicLinkW(Path("file link").c_str(), L"target.txt", kAnyUser));
  bool folder_link =
      made("folder link", CreateSymbolicLinkW(Path("folder link").c_str(), L"target",
                                              SYMBOLIC_LINK_FLAG_DIRECTORY | kAnyUser));
  DWORD error = MakeJunction(Path("junction"), Wide(Full("target")));
  SetLastError(error);
  bool junction = made("junction", error == 0);
  if (!junction) RemoveDirectoryW(Path("junction").c_str());

  std::vector<FindRecord> now;
  EXPECT_EQ(List(walk, &now), (Names{"target\\", "target.txt"}));
  if (file_link) {
    EXPECT_FALSE(ReadThrough(listed[0]).opened);
  }
  if (folder_link) {
    EXPECT_EQ(walk.Descend(listed[1]), Descent::kPassedOver);
  }
  if (junction) {
    EXPECT_EQ(walk.Descend(listed[2]), Descent::kPassedOver);
  }
  if (!missing.empty()) GTEST_SKIP() << "not made by this host: " << missing;
}

// Runs `script` with the POSIX shell in the temporary folder and waits
// until it is done. Wine starts a POSIX program for a Windows one, but
// gives back no handle to wait on, so the script leaves a mark. False when
// it could not be run or failed.
bool RunPosix(const std::wstring& folder, const std::string& script) {
  std::wstring done = folder + L"\\.posix-done";
  std::wstring failed = folder + L"\\.posix-failed";
  std::wstring command = L"sh -c \"PATH=/usr/bin:/bin; (" + Wide(script) +
                         L") && touch .posix-done || touch .posix-failed\"";
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  std::wstring directory = folder.substr(4);  // without "\\?\"
  if (!CreateProcessW(L"Z:\\bin\\sh", command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      directory.c_str(), &startup, &process)) {
    return false;
  }
  if (process.hProcess != nullptr) CloseHandle(process.hProcess);
  if (process.hThread != nullptr) CloseHandle(process.hThread);
  for (int waited = 0; waited < 30000 && !Exists(done) && !Exists(failed); waited += 10) Sleep(10);
  bool ok = Exists(done);
  DeleteFileW(done.c_str());
  DeleteFileW(failed.c_str());
  return ok;
}

TEST_F(HostWin32Test, PassesOverPosixLinksToDirectoriesAndRefusesFifosUnderWine) {
  if (!UnderWine()) GTEST_SKIP() << "POSIX links and FIFOs are Wine's view of its host";
  // Wine lists a POSIX link to a directory as a directory and a reparse
  // point without a tag, and opens it as the directory it leads to: taken
  // for a directory, "loop" would be entered again and again. A FIFO it
  // lists as a file, which opens as a pipe. (A link to a file it shows as
  // that file, with nothing to tell it by: a second name for the file, as a
  // hard link is, which no walk can loop through.)
  tmp_.Write("posix\\real\\inner.txt", "inner");
  struct Cleanup {
    std::wstring folder;
    ~Cleanup() { RunPosix(folder, "rm -rf posix"); }
  } cleanup{Path("")};
  ASSERT_TRUE(RunPosix(Path(""), "cd posix && ln -s . loop && ln -s real up && mkfifo fifo"));
  HostWalk walk;
  ASSERT_TRUE(walk.Start(Entry("posix")));
  std::vector<FindRecord> records;
  ASSERT_EQ(List(walk, &records), (Names{"fifo", "real\\"}));
  EXPECT_FALSE(ReadThrough(records[0]).opened);
  ASSERT_EQ(walk.Descend(records[1]), Descent::kEntered);
  EXPECT_EQ(List(walk), Names{"inner.txt"});
}

// The bytes of the hole cases: data, a hole, data, and a hole to the end.
constexpr std::uint64_t kMiddle = (1 << 20) + 100;
constexpr std::uint64_t kSize = (3 << 20) + 7;

std::string HoleContent() {
  std::string content(kSize, '\0');
  content.replace(0, 4, "head");
  content.replace(kMiddle, 6, "middle");
  return content;
}

// Writes HoleContent to `path`: as a sparse file that stores only its data
// where the host can make one, else with every byte written.
void WriteHoleFile(const std::wstring& path, bool sparse) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0,
                         nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD n = 0;
  if (sparse) {
    DeviceIoControl(h, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &n, nullptr);
    LARGE_INTEGER at;
    WriteFile(h, "head", 4, &n, nullptr);
    at.QuadPart = kMiddle;
    SetFilePointerEx(h, at, nullptr, FILE_BEGIN);
    WriteFile(h, "middle", 6, &n, nullptr);
    at.QuadPart = kSize;
    SetFilePointerEx(h, at, nullptr, FILE_BEGIN);
    SetEndOfFile(h);
  } else {
    std::string content = HoleContent();
    WriteFile(h, content.data(), static_cast<DWORD>(content.size()), &n, nullptr);
  }
  CloseHandle(h);
}

TEST_F(HostWin32Test, ReadsASparseFileAsThePlainFileOfItsBytes) {
  // Wine takes FSCTL_SET_SPARSE and keeps the holes in the POSIX file below
  // (it reports fewer bytes stored than the size), but reports no ranges:
  // there SkipHole finds nothing and the zeros are read.
  WriteHoleFile(Path("sparse"), true);
  WriteHoleFile(Path("plain"), false);
  HostWalk walk;
  ASSERT_TRUE(walk.Start(Entry()));
  std::vector<FindRecord> records;
  ASSERT_EQ(List(walk, &records), (Names{"plain", "sparse"}));
  const std::string want = HoleContent();
  for (size_t block : {size_t{4096}, size_t{256 * 1024}}) {
    Reading plain = ReadThrough(records[0], block);
    Reading sparse = ReadThrough(records[1], block);
    EXPECT_TRUE(SameOutput(plain.bytes, want));
    EXPECT_TRUE(SameOutput(sparse.bytes, want));
    EXPECT_EQ(plain.skipped, 0u);
  }
}

TEST_F(HostWin32Test, PassesOverTheHolesTheFileSystemReports) {
  WriteHoleFile(Path("sparse"), true);
  // The holes as the host reports them to anyone.
  HANDLE h = CreateFileW(Path("sparse").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  FILE_ALLOCATED_RANGE_BUFFER query;
  query.FileOffset.QuadPart = 0;
  query.Length.QuadPart = kSize;
  FILE_ALLOCATED_RANGE_BUFFER ranges[16];
  DWORD returned = 0;
  BOOL reported = DeviceIoControl(h, FSCTL_QUERY_ALLOCATED_RANGES, &query, sizeof query, ranges,
                                  sizeof ranges, &returned, nullptr);
  DWORD error = GetLastError();
  CloseHandle(h);
  if (!reported) GTEST_SKIP() << "FSCTL_QUERY_ALLOCATED_RANGES fails here: " << ErrorText(error);
  std::uint64_t holes = kSize;
  for (DWORD i = 0; i < returned / sizeof ranges[0]; ++i) {
    std::uint64_t begin = ranges[i].FileOffset.QuadPart;
    std::uint64_t end = std::min<std::uint64_t>(begin + ranges[i].Length.QuadPart, kSize);
    holes -= end - begin;
  }
  if (holes == 0) GTEST_SKIP() << "the file system keeps no holes in the file";

  HostWalk walk;
  ASSERT_TRUE(walk.Start(Entry()));
  std::vector<FindRecord> records;
  ASSERT_EQ(List(walk, &records), Names{"sparse"});
  // Blocks of 512 bytes end where every range the file system keeps ends.
  Reading reading = ReadThrough(records[0], 512);
  const std::string want = HoleContent();
  EXPECT_TRUE(SameOutput(reading.bytes, want));
  EXPECT_EQ(reading.skipped, holes);
}

}  // namespace
}  // namespace kotosagu
