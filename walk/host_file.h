// Reading the files the walk finds: a regular file, open for reading, with
// the holes of a sparse file passed over. One implementation per host
// (host_file_posix.cc, host_file_win32.cc).
#ifndef KOTOSAGU_WALK_HOST_FILE_H_
#define KOTOSAGU_WALK_HOST_FILE_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "walk/find_record.h"

namespace kotosagu {

// What a host keeps to open a held file later (host_file_*.cc): on POSIX
// its directory's descriptor, shared by every file held in it, and where
// that directory is (DirectoryPlace); on Windows its full path.
struct FileHold;
struct DirectoryPlace;

// A file found by the walk, held so that it can be opened later, on any
// thread, after the walk has moved on. On POSIX its directory stays open
// while a hold of one of its files lives, until the hold lets go of it. An
// empty hold opens nothing.
class HeldFile {
 public:
  HeldFile() = default;

  // The descriptor this hold keeps open, shared with the holds of the other
  // files in its directory: so many held files keep so many distinct ones
  // open. Null where a hold keeps none (on Windows, once it let go of its
  // directory, and when empty).
  const void* descriptor() const;

 private:
  friend class HostFile;
  friend class FileTable;
  friend HeldFile HoldFile(const FindRecord& entry);
  friend void AdviseReadSoon(const HeldFile& file);
  friend void LetGoOfDirectory(HeldFile* file);

  std::shared_ptr<const FileHold> hold_;
  std::shared_ptr<const DirectoryPlace> place_;  // on POSIX: where its directory is
  std::string name_;  // the name to open in the held directory, where the host needs one
};

// Holds `entry`, a file the walk is handing to a hook, for later opening.
// For the walk's thread only.
HeldFile HoldFile(const FindRecord& entry);

// Lets go of the descriptor that `file` keeps open for its directory (on
// POSIX): opening it then finds the directory again the way the walk came
// to it, each directory on the way the one the walk saw, and passes over a
// file whose directory is not found so. A hold that keeps none stays as it
// is. Any thread, while no other uses `file`.
void LetGoOfDirectory(HeldFile* file);

// Tells the host that a held file will be read soon, from its start, so that
// its first bytes may be on their way from the disk meanwhile: on POSIX the
// file is opened, advised (POSIX_FADV_WILLNEED) and closed again; Windows
// reads ahead of sequential reads by itself (FILE_FLAG_SEQUENTIAL_SCAN), so
// nothing is done there. Any thread; nothing is reported.
void AdviseReadSoon(const HeldFile& file);

// A regular file found by the walk, open for reading.
class HostFile {
 public:
  HostFile() = default;
  ~HostFile();
  HostFile(const HostFile&) = delete;
  HostFile& operator=(const HostFile&) = delete;

  // Opens `entry` in its directory, which must still be open (it is while
  // the entry is handed to a hook), without following a link and without
  // blocking. False when it cannot be opened or is not a regular file. Closes
  // any file opened before. When descriptors run out, the walk is asked to
  // give back levels it need not hold, and the open is tried again.
  bool Open(const FindRecord& entry);

  // Opens a held file, as Open(entry) does, on any thread; the walk is not
  // asked to give back levels. One that let go of its directory takes a
  // descriptor more while it is opened.
  bool Open(const HeldFile& file);

  // Reads up to `size` bytes into `buffer`, however large or small the host
  // says the file is. Returns how many were read: 0 at the end of the file,
  // on an error, and when nothing is open.
  size_t Read(unsigned char* buffer, size_t size);

  // Reads up to `size` bytes at `offset` into `buffer`, wherever the reads
  // stand, without moving them: how many were read, fewer only at the end
  // of the file or on an error (which is not kept). Holes read as zeros.
  size_t ReadAt(std::uint64_t offset, unsigned char* buffer, size_t size);

  // Why the last Open or Read failed, as an errno value; 0 when it did not,
  // and when the file is simply not there (any more) or is not a regular
  // file, which the walk passes over without a word.
  int error() const { return error_; }

  // The size the host gave for the file when it was opened; 0 when nothing
  // is open. Files are read to their end whatever it says.
  std::uint64_t size() const { return handle_ == -1 ? 0 : size_; }

  // When the next bytes to read lie in a hole of a sparse file (bytes the
  // file system knows are zeros without storing them), moves past the hole
  // and returns its length; else returns 0 and moves nothing. A host that
  // cannot tell always returns 0, and the zeros are read.
  std::uint64_t SkipHole();

  void Close();

 private:
  friend class FileTable;

  // On POSIX: opens `file` in the directory open as `directory`, as Open
  // does in its own.
  bool OpenAt(int directory, const HeldFile& file);

  // Keeps `handle`, the host's handle of a regular file just opened, its
  // size and whether it may have holes; or, with `handle` -1, `error`, why
  // the file could not be opened. True when there is a file.
  bool Keep(std::intptr_t handle, std::uint64_t size, bool sparse, int error) {
    handle_ = handle;
    size_ = size;
    done_ = 0;
    at_end_ = false;
    sparse_ = sparse;
    error_ = error;
    return handle != -1;
  }

  std::intptr_t handle_ = -1;  // the host's handle of the open file, or -1
  std::uint64_t size_ = 0;     // the file's size when it was opened
  std::uint64_t done_ = 0;     // bytes read so far
  bool at_end_ = false;        // the end is met, or a hole runs to it: nothing more to read
  bool sparse_ = false;        // fewer bytes stored than the size: the file may have holes
  int error_ = 0;              // see error()
};

}  // namespace kotosagu

#endif  // KOTOSAGU_WALK_HOST_FILE_H_
