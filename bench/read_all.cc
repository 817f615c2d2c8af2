// The read limit: reads every regular file below the directories given into
// one reused buffer a reader (64 KiB, at the start of a memory page, as the
// search reads) and does nothing with the bytes. A read that comes short
// ends the file, as it does in the search. Prints the bytes read.
//
//   read_all [-j N | -t N [--next] [--own-table] [--dirfd] [--uring]] DIR...
//
// -j N: N processes share the files, each taking every Nth one in walk
// order, and read at once; each process has a descriptor table of its own.
// -t N: N threads of one process do the same. Their opens and closes meet
// in the process's one descriptor table, whose lock every open and close
// takes.
//   --next: each thread takes the next file in walk order from a shared
//   counter, as the search's workers are handed them, instead of every Nth.
//   --own-table: each thread first gives itself a descriptor table of its
//   own (unshare(CLONE_FILES)), then opens each file by its full path.
//   --dirfd: each thread opens the files of one directory by name in a
//   descriptor of that directory (O_PATH) that it opens itself and keeps
//   for the run of its files that lie there.
//   --uring: each thread reads through an io_uring of its own, the files
//   opened into the ring's table of fixed files (two slots, taken in turn),
//   read and closed from there; the open and the first read of a file go
//   in together, linked, with the close of the file before. The ring's
//   file table is not the process's, and takes no lock of it. With --dirfd
//   the directory's descriptor is in the process's table, as the walk's
//   would be, and the open is made relative to it.
// A thread that cannot have its table or its ring says why on the standard
// error, and the program ends with status 2.
#include <fcntl.h>
#include <linux/io_uring.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "regular_files.h"

namespace {

constexpr size_t kBlock = 64 * 1024;
constexpr int kFileFlags = O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY;

struct Options {
  bool next = false;
  bool own_table = false;
  bool dirfd = false;
  bool uring = false;
};

// Which files a reader takes: every `step`th from `first`, or the next one
// from `counter` when it is given.
class Share {
 public:
  Share(size_t first, size_t step, std::atomic<size_t>* counter)
      : at_(first), step_(step), counter_(counter) {}
  bool Next(size_t size, size_t* index) {
    if (counter_ != nullptr) {
      *index = counter_->fetch_add(1, std::memory_order_relaxed);
    } else {
      *index = at_;
      at_ += step_;
    }
    return *index < size;
  }

 private:
  size_t at_;
  size_t step_;
  std::atomic<size_t>* counter_;
};

[[noreturn]] void Fail(const char* what, int error) {
  std::fprintf(stderr, "read_all: %s: %s\n", what, std::strerror(error));
  std::fflush(stderr);
  _exit(2);
}

unsigned char* PageBuffer() {
  void* buffer = std::aligned_alloc(static_cast<size_t>(sysconf(_SC_PAGESIZE)), kBlock);
  if (buffer == nullptr) Fail("aligned_alloc", ENOMEM);
  return static_cast<unsigned char*>(buffer);
}

// A directory descriptor kept for a run of files that lie in it.
class RunDirectory {
 public:
  ~RunDirectory() {
    if (fd_ >= 0) close(fd_);
  }
  // The descriptor of the directory of `path`, whose name begins after
  // `slash`; -1 where it does not open.
  int For(const std::string& path, size_t slash) {
    if (fd_ < 0 || slash != directory_.size() || path.compare(0, slash, directory_) != 0) {
      if (fd_ >= 0) close(fd_);
      directory_.assign(path, 0, slash);
      fd_ = open(directory_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    }
    return fd_;
  }

 private:
  int fd_ = -1;
  std::string directory_;
};

unsigned long long ReadByCalls(const std::vector<std::string>& files, Share share,
                               const Options& options) {
  unsigned char* buffer = PageBuffer();
  RunDirectory directory;
  unsigned long long total = 0;
  for (size_t i; share.Next(files.size(), &i);) {
    const std::string& path = files[i];
    int fd;
    if (options.dirfd) {
      size_t slash = path.rfind('/');
      int at = directory.For(path, slash);
      fd = at < 0 ? -1 : openat(at, path.c_str() + slash + 1, kFileFlags);
    } else {
      fd = open(path.c_str(), kFileFlags);
    }
    if (fd < 0) continue;
    ssize_t n;
    while ((n = read(fd, buffer, kBlock)) > 0) {
      total += static_cast<unsigned long long>(n);
      if (static_cast<size_t>(n) < kBlock) break;
    }
    close(fd);
  }
  std::free(buffer);
  return total;
}

// One io_uring, by its system calls: the submission and completion rings
// mapped, entries filled in and taken in order by one thread.
class Ring {
 public:
  // Sets the ring up with `slots` empty fixed-file slots; on failure gives
  // the call that failed and its errno.
  bool Open(unsigned entries, unsigned slots, const char** failed, int* error) {
    io_uring_params params;
    std::memset(&params, 0, sizeof params);
    // One thread submits and reaps: completions are run when it waits,
    // not by interrupting it.
    params.flags = IORING_SETUP_SINGLE_ISSUER | IORING_SETUP_DEFER_TASKRUN;
    fd_ = static_cast<int>(syscall(__NR_io_uring_setup, entries, &params));
    if (fd_ < 0 && errno == EINVAL) {
      std::memset(&params, 0, sizeof params);
      fd_ = static_cast<int>(syscall(__NR_io_uring_setup, entries, &params));
    }
    if (fd_ < 0) return Failed("io_uring_setup", failed, error);
    sq_size_ = params.sq_off.array + params.sq_entries * sizeof(unsigned);
    cq_size_ = params.cq_off.cqes + params.cq_entries * sizeof(io_uring_cqe);
    if (params.features & IORING_FEAT_SINGLE_MMAP)
      sq_size_ = cq_size_ = std::max(sq_size_, cq_size_);
    sq_ = mmap(nullptr, sq_size_, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, fd_,
               IORING_OFF_SQ_RING);
    if (sq_ == MAP_FAILED) return Failed("mmap", failed, error);
    cq_ = sq_;
    if (!(params.features & IORING_FEAT_SINGLE_MMAP)) {
      cq_ = mmap(nullptr, cq_size_, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, fd_,
                 IORING_OFF_CQ_RING);
      if (cq_ == MAP_FAILED) return Failed("mmap", failed, error);
    }
    sqes_size_ = params.sq_entries * sizeof(io_uring_sqe);
    void* sqes = mmap(nullptr, sqes_size_, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, fd_,
                      IORING_OFF_SQES);
    if (sqes == MAP_FAILED) return Failed("mmap", failed, error);
    sqes_ = static_cast<io_uring_sqe*>(sqes);
    auto* sq = static_cast<char*>(sq_);
    auto* cq = static_cast<char*>(cq_);
    sq_tail_ = reinterpret_cast<unsigned*>(sq + params.sq_off.tail);
    sq_mask_ = *reinterpret_cast<unsigned*>(sq + params.sq_off.ring_mask);
    sq_array_ = reinterpret_cast<unsigned*>(sq + params.sq_off.array);
    cq_head_ = reinterpret_cast<unsigned*>(cq + params.cq_off.head);
    cq_tail_ = reinterpret_cast<unsigned*>(cq + params.cq_off.tail);
    cq_mask_ = *reinterpret_cast<unsigned*>(cq + params.cq_off.ring_mask);
    cqes_ = reinterpret_cast<io_uring_cqe*>(cq + params.cq_off.cqes);
    tail_ = *sq_tail_;
    std::vector<int> empty(slots, -1);
    if (syscall(__NR_io_uring_register, fd_, IORING_REGISTER_FILES, empty.data(), slots) < 0)
      return Failed("IORING_REGISTER_FILES", failed, error);
    return true;
  }

  ~Ring() {
    if (sqes_ != nullptr) munmap(sqes_, sqes_size_);
    if (cq_ != nullptr && cq_ != MAP_FAILED && cq_ != sq_) munmap(cq_, cq_size_);
    if (sq_ != nullptr && sq_ != MAP_FAILED) munmap(sq_, sq_size_);
    if (fd_ >= 0) close(fd_);
  }

  // The next submission entry, cleared.
  io_uring_sqe* Entry() {
    unsigned index = tail_ & sq_mask_;
    io_uring_sqe* sqe = &sqes_[index];
    std::memset(sqe, 0, sizeof *sqe);
    sq_array_[index] = index;
    ++tail_;
    ++queued_;
    return sqe;
  }

  // Submits what was queued and waits for `wait` completions; false with
  // errno on failure.
  bool Enter(unsigned wait) {
    __atomic_store_n(sq_tail_, tail_, __ATOMIC_RELEASE);
    for (;;) {
      long done =
          syscall(__NR_io_uring_enter, fd_, queued_, wait, IORING_ENTER_GETEVENTS, nullptr, 0);
      if (done >= 0) {
        queued_ -= static_cast<unsigned>(done);
        return true;
      }
      if (errno != EINTR) return false;
    }
  }

  // Takes the next completion, if there is one.
  bool Take(io_uring_cqe* cqe) {
    unsigned head = *cq_head_;
    if (head == __atomic_load_n(cq_tail_, __ATOMIC_ACQUIRE)) return false;
    *cqe = cqes_[head & cq_mask_];
    __atomic_store_n(cq_head_, head + 1, __ATOMIC_RELEASE);
    return true;
  }

 private:
  bool Failed(const char* what, const char** failed, int* error) {
    *failed = what;
    *error = errno;
    return false;
  }

  int fd_ = -1;
  void* sq_ = nullptr;
  void* cq_ = nullptr;
  size_t sq_size_ = 0;
  size_t cq_size_ = 0;
  size_t sqes_size_ = 0;
  io_uring_sqe* sqes_ = nullptr;
  unsigned* sq_tail_ = nullptr;
  unsigned sq_mask_ = 0;
  unsigned* sq_array_ = nullptr;
  unsigned* cq_head_ = nullptr;
  unsigned* cq_tail_ = nullptr;
  unsigned cq_mask_ = 0;
  io_uring_cqe* cqes_ = nullptr;
  unsigned tail_ = 0;
  unsigned queued_ = 0;
};

enum Tag : __u64 { kOpen = 1, kRead = 2, kClose = 3 };

void QueueRead(Ring* ring, unsigned slot, unsigned char* buffer, __u64 offset, __u8 flags) {
  io_uring_sqe* read = ring->Entry();
  read->opcode = IORING_OP_READ;
  read->flags = IOSQE_FIXED_FILE | flags;
  read->fd = static_cast<__s32>(slot);
  read->addr = reinterpret_cast<__u64>(buffer);
  read->len = kBlock;
  read->off = offset;
  read->user_data = kRead;
}

void QueueClose(Ring* ring, unsigned slot) {
  io_uring_sqe* close_file = ring->Entry();
  close_file->opcode = IORING_OP_CLOSE;
  close_file->file_index = slot + 1;
  close_file->user_data = kClose;
}

unsigned long long ReadByRing(const std::vector<std::string>& files, Share share,
                              const Options& options) {
  Ring ring;
  const char* failed = nullptr;
  int error = 0;
  if (!ring.Open(8, 2, &failed, &error)) Fail(failed, error);
  unsigned char* buffer = PageBuffer();
  RunDirectory directory;
  unsigned long long total = 0;
  unsigned slot = 0;
  bool open_before = false;  // the other slot holds the file before, to close
  for (size_t i; share.Next(files.size(), &i);) {
    const std::string& path = files[i];
    int at = AT_FDCWD;
    const char* name = path.c_str();
    if (options.dirfd) {
      size_t slash = path.rfind('/');
      at = directory.For(path, slash);
      if (at < 0) continue;
      name += slash + 1;
    }
    unsigned waits = 2;
    if (open_before) {
      QueueClose(&ring, slot ^ 1);
      ++waits;
      open_before = false;
    }
    io_uring_sqe* open_file = ring.Entry();
    open_file->opcode = IORING_OP_OPENAT;
    open_file->flags = IOSQE_IO_LINK;
    open_file->fd = at;
    open_file->addr = reinterpret_cast<__u64>(name);
    // A direct descriptor is never inherited by another program, and the
    // kernel refuses O_CLOEXEC for one.
    open_file->open_flags = kFileFlags & ~O_CLOEXEC;
    open_file->file_index = slot + 1;
    open_file->user_data = kOpen;
    QueueRead(&ring, slot, buffer, 0, 0);
    __u64 offset = 0;
    bool opened = false;
    bool more = false;
    while (waits > 0) {
      if (!ring.Enter(waits)) Fail("io_uring_enter", errno);
      io_uring_cqe cqe;
      while (ring.Take(&cqe)) {
        --waits;
        if (cqe.user_data == kOpen) {
          opened = cqe.res >= 0;
          if (!opened && cqe.res != -ENOENT && cqe.res != -ELOOP && cqe.res != -EACCES)
            Fail("IORING_OP_OPENAT", -cqe.res);
        } else if (cqe.user_data == kRead && cqe.res > 0) {
          total += static_cast<unsigned long long>(cqe.res);
          offset += static_cast<__u64>(cqe.res);
          more = static_cast<size_t>(cqe.res) == kBlock;
        }
      }
      if (waits == 0 && more) {
        QueueRead(&ring, slot, buffer, offset, 0);
        waits = 1;
        more = false;
      }
    }
    if (opened) {
      open_before = true;
      slot ^= 1;
    }
  }
  if (open_before) {
    QueueClose(&ring, slot ^ 1);
    if (!ring.Enter(1)) Fail("io_uring_enter", errno);
    io_uring_cqe cqe;
    while (ring.Take(&cqe)) {
    }
  }
  std::free(buffer);
  return total;
}

unsigned long long ReadShare(const std::vector<std::string>& files, Share share,
                             const Options& options) {
  if (options.own_table && unshare(CLONE_FILES) != 0) Fail("unshare(CLONE_FILES)", errno);
  if (options.uring) return ReadByRing(files, share, options);
  return ReadByCalls(files, share, options);
}

}  // namespace

int main(int argc, char** argv) {
  int readers = 1;
  bool threads = false;
  Options options;
  int first = 1;
  while (first < argc && argv[first][0] == '-') {
    std::string option = argv[first];
    if ((option == "-j" || option == "-t") && first + 1 < argc) {
      readers = std::max(1, std::atoi(argv[first + 1]));
      threads = option == "-t";
      first += 2;
      continue;
    }
    if (option == "--next") {
      options.next = true;
    } else if (option == "--own-table") {
      options.own_table = true;
    } else if (option == "--dirfd") {
      options.dirfd = true;
    } else if (option == "--uring") {
      options.uring = true;
    } else {
      std::fprintf(stderr,
                   "usage: read_all [-j N | -t N [--next] [--own-table] [--dirfd] [--uring]] "
                   "DIR...\n");
      return 2;
    }
    ++first;
  }
  std::vector<std::string> files;
  for (int i = first; i < argc; ++i) ListRegularFiles(argv[i], &files);
  if (threads) {
    std::atomic<size_t> counter{0};
    std::vector<unsigned long long> totals(static_cast<size_t>(readers));
    std::vector<std::thread> running;
    for (int k = 0; k < readers; ++k) {
      running.emplace_back([&, k] {
        Share share(static_cast<size_t>(k), static_cast<size_t>(readers),
                    options.next ? &counter : nullptr);
        totals[static_cast<size_t>(k)] = ReadShare(files, share, options);
      });
    }
    unsigned long long total = 0;
    for (int k = 0; k < readers; ++k) {
      running[static_cast<size_t>(k)].join();
      total += totals[static_cast<size_t>(k)];
    }
    std::printf("%llu\n", total);
    return 0;
  }
  if (readers == 1) {
    std::printf("%llu\n", ReadShare(files, Share(0, 1, nullptr), options));
    return 0;
  }
  int pipes[2];
  if (pipe(pipes) != 0) return 1;
  for (int k = 0; k < readers; ++k) {
    if (fork() == 0) {
      unsigned long long total = ReadShare(
          files, Share(static_cast<size_t>(k), static_cast<size_t>(readers), nullptr), options);
      (void)!write(pipes[1], &total, sizeof total);
      _exit(0);
    }
  }
  close(pipes[1]);
  unsigned long long total = 0, part;
  while (read(pipes[0], &part, sizeof part) == sizeof part) total += part;
  while (wait(nullptr) > 0) {
  }
  std::printf("%llu\n", total);
  return 0;
}
