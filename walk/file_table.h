// The table of open files that a thread opens held files through. One
// implementation per host (file_table_posix.cc, file_table_win32.cc).
//
// A process's threads share one table of descriptors, and every open and
// close of any of them takes that table's lock: threads that open many
// files at once spend their time waiting for one another there. A thread
// that scans files may take a table of its own instead, where the host
// gives one: on Linux, its own copy of the table with no descriptor in it
// but the standard streams. The walk's directories are then not in its
// table: it copies the directory of the file it opens into it, and keeps
// that copy for the files that follow from the same directory.
#ifndef KOTOSAGU_WALK_FILE_TABLE_H_
#define KOTOSAGU_WALK_FILE_TABLE_H_

#include <memory>

#include "walk/host_file.h"

namespace kotosagu {

class FileTable {
 public:
  // On the calling thread, which it must not leave: a table of its own
  // where `own` asks for one and the host gives it (own() tells), else the
  // process's. A thread that has taken one must use no descriptor of the
  // process's (the walk's, say) but the standard streams, which it keeps:
  // another file has that number in its own table. One it lets go of is
  // closed by a thread of the process's table (CloseLeftDescriptors).
  explicit FileTable(bool own);
  ~FileTable();
  FileTable(const FileTable&) = delete;
  FileTable& operator=(const FileTable&) = delete;

  // Whether the thread has a table of its own.
  bool own() const { return own_; }

  // Opens `file` into `into`, as HostFile::Open(file) does, through this
  // table.
  bool Open(const HeldFile& file, HostFile* into);

  // AdviseReadSoon(file), through this table.
  void Advise(const HeldFile& file);

  // Closes the directory it keeps for the files that follow, if any.
  void LetGo();

 private:
  // The directory of `file` in this table: the one kept, where it is the
  // same, or else a copy of the walk's descriptor of it or, where `file`
  // let go of that or the copy is refused, the directory found again; kept
  // from now on where `keep` (else the caller closes it). -1 with errno
  // set where there is none.
  int DirectoryOf(const HeldFile& file, bool keep);

  bool own_ = false;
  int pidfd_ = -1;  // the process, in this table, to copy descriptors from
  // The directory kept, by where it is (held, so that no other directory
  // takes its place while it is kept), and its descriptor in this table.
  std::shared_ptr<const DirectoryPlace> kept_place_;
  int kept_ = -1;
};

// Closes the descriptors of the process's table that threads with tables of
// their own let go of (the directory of the last held file in it, say) and
// could not close from theirs. For a thread that uses the process's table,
// now and then and before it opens more; cheap where there are none.
void CloseLeftDescriptors();

// Whether any such descriptor waits to be closed.
bool DescriptorsLeft();

}  // namespace kotosagu

#endif  // KOTOSAGU_WALK_FILE_TABLE_H_
