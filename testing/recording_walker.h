// A walker for the tests that writes every hook call as a line of text, so
// that a whole walk (its order, its hooks, its keys) is compared with one
// expected string. The same on every host.
#ifndef KOTOSAGU_TESTING_RECORDING_WALKER_H_
#define KOTOSAGU_TESTING_RECORDING_WALKER_H_

#include <functional>
#include <string>

#include "walk/tree_walker.h"

namespace kotosagu::testing {

// Writes every hook call to `log` as a line: "listed PATH", "unlisted
// PATH", "enter PATH", "leave PATH", "unreadable PATH ERROR" ("unreadable
// drive entry PATH ERROR" for a drive entry; ERROR the errno value's name
// for the common ones, else its number) or "key K". With read_files, a
// file's line goes on with " = CONTENT", or " (cannot open)" when HostFile
// refuses it. Every key goes on with the walk. A directory given to a
// file's hook, or a file to a directory's, fails the test.
class RecordingWalker : public TreeWalker {
 public:
  std::string log;
  bool read_files = false;
  std::function<void(const std::string& path)> after_file;  // runs after a file's line

  void OnListedFile(const FindRecord& entry, const std::string& path) override;
  void OnUnlistedFile(const FindRecord& entry, const std::string& path) override;
  void OnEnterDirectory(const FindRecord& entry, const std::string& path) override;
  void OnLeaveDirectory(const FindRecord& entry, const std::string& path) override;
  void OnUnreadableDirectory(const std::string& path, bool drive_entry, int error) override;
  WalkStep OnKey(unsigned char key) override;

 private:
  void File(const char* kind, const FindRecord& entry, const std::string& path);
};

}  // namespace kotosagu::testing

#endif  // KOTOSAGU_TESTING_RECORDING_WALKER_H_
