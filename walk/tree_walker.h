// The walker object: the drive list and the file-name patterns, and the
// virtual operations through which a walk reports what it finds.
#ifndef KOTOSAGU_WALK_TREE_WALKER_H_
#define KOTOSAGU_WALK_TREE_WALKER_H_

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "walk/drive_entry.h"
#include "walk/find_record.h"
#include "walk/key_source.h"
#include "walk/shared_descriptors.h"

namespace kotosagu {

// What OnKey tells the walk.
enum class WalkStep {
  kGoOn,  // go on with the next entry
  kStop,  // end the walk here
};

// How drive entries are read and paths shown.
enum class PathForm {
  kDos,   // "X:" entries in upper case, paths shown from them with "\"
  kHost,  // host paths too, and every path shown as the host's own
};

// How a walk ended.
enum class WalkEnd {
  kCompleted,  // every drive entry was walked to its end
  kStopped,    // OnKey answered kStop, or a hook called StopWalk
  kPaused,     // a file's hook called PauseWalk: Run goes on from that file
};

// Walks drives and directories depth first and reports every file and
// subdirectory through its hooks. The base class keeps the lists and gives
// empty hooks; a derived class fills in those it needs. For every hook that
// takes one, `entry` is the record of the file or directory and `path` its
// display path: the drive entry as stored, a backslash (none after an entry
// that already ends in one), then each name exactly as the host reports it.
// In the host form, the display path is the host's own: the path of the
// entry as the walk opened it (OpenDriveEntry's `shown`), then the names,
// each after the host's separator.
class TreeWalker {
 public:
  static constexpr size_t kMaxPatterns = 150;
  static constexpr size_t kMaxPatternBytes = 14;
  static constexpr size_t kMaxDirs = 20;

  TreeWalker();
  virtual ~TreeWalker();
  TreeWalker(const TreeWalker&) = delete;
  TreeWalker& operator=(const TreeWalker&) = delete;

  // Adds the patterns of `spec`, split at ";", "," and spaces, in upper case;
  // tokens past the 150th pattern are ignored (and counted in
  // ignored_patterns). False when `spec` is empty,
  // when a token is longer than 14 bytes, or when a token is exactly "*" or
  // "*.*" and OnMatchAllPattern answers true; patterns stored before the
  // failing token stay.
  virtual bool SetFileSpec(std::string_view spec);

  // The form of the entries added from now on and of every display path;
  // kDos until set.
  void SetPathForm(PathForm form) { form_ = form; }

  // Adds the drive entries of `list`, split at ";", "," and spaces: each in
  // upper case (as written, in the host form), one final backslash removed;
  // tokens past the 20th entry are ignored (and counted in ignored_dirs).
  // False when `list` is empty or a token's second byte is not ":"; entries
  // stored before the failing token stay.
  bool SetDrives(std::string_view list);

  // In the host form: adds `path`, a path of the host's own without a drive
  // letter, as one entry exactly as written, past the 20th ignored as
  // SetDrives ignores it. False when it is empty.
  bool AddHostPath(std::string_view path);

  // Walks every drive entry in list order, polling `keys` before every
  // request for an entry (the one that finds a directory's end included) and
  // handing each key to OnKey. `shared`, where given, is asked for
  // descriptors when the walk runs out of them (walk/shared_descriptors.h).
  // After kPaused, the next Run goes on with the file it paused at, handed
  // to its hook again without another poll, on any thread.
  WalkEnd Run(KeySource& keys, SharedDescriptors* shared = nullptr);

  // Asked by SetFileSpec for a pattern that is exactly "*" or "*.*"; true
  // rejects the whole specification. The default answers false.
  virtual bool OnMatchAllPattern();

  // A file whose name matches a pattern was found. Does nothing by default.
  virtual void OnListedFile(const FindRecord& entry, const std::string& path);

  // A file whose name matches no pattern was found. Does nothing by default.
  virtual void OnUnlistedFile(const FindRecord& entry, const std::string& path);

  // The walk is about to descend into a subdirectory. Does nothing by
  // default.
  virtual void OnEnterDirectory(const FindRecord& entry, const std::string& path);

  // The walk has come back from that subdirectory. Does nothing by default.
  virtual void OnLeaveDirectory(const FindRecord& entry, const std::string& path);

  // A directory could not be read: the drive entry itself (`drive_entry`,
  // with `path` the entry as stored) when it names nothing that can be
  // listed, or a subdirectory that cannot be opened or listed in full.
  // `error` is the host's reason as an errno value. The walk passes over
  // what it cannot read and goes on. Does nothing by default.
  virtual void OnUnreadableDirectory(const std::string& path, bool drive_entry, int error);

  // A key byte was read; kStop ends the walk before the entry it was polled
  // for. The default consumes the key and goes on.
  virtual WalkStep OnKey(unsigned char key);

  const std::vector<std::string>& dirs() const { return dirs_; }
  const std::vector<std::string>& name_patterns() const { return name_patterns_; }
  // The tokens that SetFileSpec and SetDrives ignored past their limits.
  size_t ignored_patterns() const { return ignored_patterns_; }
  size_t ignored_dirs() const { return ignored_dirs_; }

 protected:
  // Whether `name`, raised to upper case, matches one of the patterns.
  bool IsListed(std::string_view name) const;

  // Asks the walk to end once the hook that calls this returns; Run then
  // answers kStopped.
  void StopWalk() { stopped_ = true; }

  // For a file's hook: asks the walk to end once the hook returns, as if it
  // had not yet come to the file; Run then answers kPaused.
  void PauseWalk() { paused_ = true; }

 private:
  // A walk of one drive entry under way: its open directories and where it
  // is in each.
  struct Walk;

  // Starts the walk of the drive entry `i`: a drive entry that names nothing
  // that can be listed yields nothing.
  void StartWalk(size_t i, SharedDescriptors* shared);
  // Goes on with walk_ until its entry is walked, or the walk is stopped or
  // paused; `resumed` after a pause.
  void GoOn(KeySource& keys, bool resumed);

  // Polls `keys` once and hands a key to OnKey.
  void PollKeys(KeySource& keys);

  bool stopped_ = false;
  bool paused_ = false;
  std::unique_ptr<Walk> walk_;  // the walk under way or paused, if any
  PathForm form_ = PathForm::kDos;
  std::vector<std::string> dirs_;           // upper case (dos form), no final backslash
  std::vector<EntryKind> kinds_;            // of each of dirs_
  std::vector<std::string> name_patterns_;  // upper case, at most 14 bytes
  size_t ignored_patterns_ = 0;
  size_t ignored_dirs_ = 0;
};

}  // namespace kotosagu

#endif  // KOTOSAGU_WALK_TREE_WALKER_H_
