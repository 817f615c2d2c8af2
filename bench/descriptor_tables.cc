// What this host lets a thread do about the process's descriptor table, for
// the read limit's thread modes (read_all -t N --own-table, --uring): prints
// one line for each thing looked at, and ends with status 1 if one of them
// did not behave as the line says it should.
//
//   descriptor_tables [LIMIT]
//
// Looks at a thread's own table (unshare(CLONE_FILES), and
// close_range(CLOSE_RANGE_UNSHARE), which copies only the descriptors below
// the range), at what a descriptor of the shared table is in it and how
// such a thread can take a copy of one (pidfd_getfd), at
// RLIMIT_NOFILE (LIMIT, 64 by default) against one table and many, at
// io_uring with a table of fixed files under the same limit, and at what a
// program sees where a filter of system calls refuses unshare and
// io_uring_setup, as some containers' do.
#include <fcntl.h>
#include <linux/close_range.h>
#include <linux/filter.h>
#include <linux/io_uring.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <stddef.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

int failures = 0;

void Say(bool as_expected, const std::string& line) {
  std::printf("%s %s\n", as_expected ? "  " : "!!", line.c_str());
  if (!as_expected) ++failures;
}

std::string Errno(long result) {
  return result >= 0 ? std::to_string(result) : std::string("-1 ") + std::strerror(errno);
}

bool IsOpen(int fd) { return fcntl(fd, F_GETFD) >= 0; }

// Opens descriptors of /dev/null until the table refuses one; how many.
int OpenUntilFull(std::vector<int>* fds) {
  int n = 0;
  for (;;) {
    int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return n;
    fds->push_back(fd);
    ++n;
  }
}

void CloseAll(std::vector<int>* fds) {
  for (int fd : *fds) close(fd);
  fds->clear();
}

void OwnTable() {
  int before = open("/dev/null", O_RDONLY | O_CLOEXEC);
  std::atomic<int> after{-1};
  bool unshared = false, has_before = false, before_survives = false, after_missing = false;
  int own = -1;
  bool own_not_shared = false;
  long result = 0;
  int error = 0;
  std::thread thread([&] {
    result = unshare(CLONE_FILES);
    error = errno;
    unshared = result == 0;
    has_before = IsOpen(before);
    own = open("/dev/null", O_RDONLY | O_CLOEXEC);
  });
  thread.join();
  own_not_shared = own >= 0 && !IsOpen(own);
  errno = error;
  Say(unshared, "unshare(CLONE_FILES) in a thread: " + Errno(result));
  Say(has_before, "  a descriptor open before it is in the thread's copy: " +
                      std::string(has_before ? "yes" : "no"));
  Say(own_not_shared, "  one the thread opens after it is not in the process's table: " +
                          std::string(own_not_shared ? "yes" : "no"));
  // A thread that lives on with its table while the process's changes.
  int pipe_in[2], pipe_out[2];
  if (pipe(pipe_in) != 0 || pipe(pipe_out) != 0) return;
  std::thread waiter([&] {
    unshare(CLONE_FILES);
    char c = 'u';
    (void)!write(pipe_out[1], &c, 1);
    (void)!read(pipe_in[0], &c, 1);  // the process closes `before` and opens `after`
    char seen[2] = {IsOpen(before) ? '1' : '0', '0'};
    // `after`'s number: nothing in this table, another file, or /dev/zero.
    int number = after.load();
    struct stat st, zero;
    if (IsOpen(number)) {
      seen[1] =
          fstat(number, &st) == 0 && stat("/dev/zero", &zero) == 0 && st.st_rdev == zero.st_rdev
              ? 's'
              : 'x';
    }
    (void)!write(pipe_out[1], seen, 2);
  });
  char unshared_now;
  (void)!read(pipe_out[0], &unshared_now, 1);
  close(before);
  after = open("/dev/zero", O_RDONLY | O_CLOEXEC);
  (void)!write(pipe_in[1], "g", 1);
  char seen[2] = {'?', '?'};
  (void)!read(pipe_out[0], seen, 2);
  waiter.join();
  before_survives = seen[0] == '1';
  after_missing = seen[1] != 's';
  Say(before_survives,
      "  closing a descriptor in the process's table leaves the thread's copy open: " +
          std::string(before_survives ? "yes" : "no"));
  Say(after_missing, "  a descriptor the process opens after the thread unshared: " +
                         std::string(seen[1] == '0'   ? "not in the thread's table (EBADF)"
                                     : seen[1] == 'x' ? "its number names another file there"
                                                      : "the same file there"));
  close(after);
  for (int fd : {pipe_in[0], pipe_in[1], pipe_out[0], pipe_out[1]}) close(fd);
}

// A thread with a table of its own takes a copy of a directory descriptor
// that the process opened in its shared table after the thread unshared, by
// pidfd_getfd on the process (the thread group's leader, whose table it is).
void TakeFromShared() {
  int ready[2], go[2];
  if (pipe(ready) != 0 || pipe(go) != 0) return;
  std::atomic<int> directory{-1};
  long result = -1;
  int error = 0;
  bool same = false;
  std::thread thread([&] {
    unshare(CLONE_FILES);
    char c = 'u';
    (void)!write(ready[1], &c, 1);
    (void)!read(go[0], &c, 1);
    int process = static_cast<int>(syscall(SYS_pidfd_open, getpid(), 0));
    result = process < 0 ? -1 : syscall(SYS_pidfd_getfd, process, directory.load(), 0);
    error = errno;
    struct stat mine, theirs;
    same = result >= 0 && fstat(static_cast<int>(result), &mine) == 0 &&
           stat("/tmp", &theirs) == 0 && mine.st_ino == theirs.st_ino &&
           mine.st_dev == theirs.st_dev;
    if (result >= 0) close(static_cast<int>(result));
    if (process >= 0) close(process);
  });
  char c;
  (void)!read(ready[0], &c, 1);
  directory = open("/tmp", O_PATH | O_DIRECTORY | O_CLOEXEC);
  (void)!write(go[1], "g", 1);
  thread.join();
  errno = error;
  Say(same,
      "  pidfd_getfd(pidfd_open(getpid()), a descriptor the process opened since) in such a "
      "thread: " +
          Errno(result) + (same ? ", the same directory" : ""));
  close(directory);
  for (int fd : {ready[0], ready[1], go[0], go[1]}) close(fd);
}

void CloseRangeUnshare() {
  std::vector<int> held;
  for (int i = 0; i < 20; ++i) held.push_back(open("/dev/null", O_RDONLY | O_CLOEXEC));
  long result = 0;
  int error = 0, open_after = 0;
  bool stdio = false;
  std::thread thread([&] {
    result = syscall(__NR_close_range, 3u, ~0u, CLOSE_RANGE_UNSHARE);
    error = errno;
    stdio = IsOpen(0) && IsOpen(1) && IsOpen(2);
    for (int fd : held) open_after += IsOpen(fd);
  });
  thread.join();
  int still = 0;
  for (int fd : held) still += IsOpen(fd);
  errno = error;
  Say(result == 0 && stdio && open_after == 0 && still == 20,
      "close_range(3, ~0, CLOSE_RANGE_UNSHARE) in a thread: " + Errno(result) +
          "; the thread's table holds 0, 1, 2 and " + std::to_string(open_after) +
          " of the process's 20 others, which keeps " + std::to_string(still));
  CloseAll(&held);
}

void Limits(int limit) {
  rlimit old;
  getrlimit(RLIMIT_NOFILE, &old);
  rlimit low = {static_cast<rlim_t>(limit), old.rlim_max};
  if (setrlimit(RLIMIT_NOFILE, &low) != 0) {
    Say(false, "setrlimit(RLIMIT_NOFILE, " + std::to_string(limit) + "): " + Errno(-1));
    return;
  }
  // Half the table taken in the process, then a thread gives itself a copy.
  std::vector<int> process;
  for (int i = 0; i < limit / 2; ++i) process.push_back(open("/dev/null", O_RDONLY | O_CLOEXEC));
  int open_now = 0;
  for (int fd = 0; fd < limit; ++fd) open_now += IsOpen(fd);
  int in_copy = 0;
  std::vector<int> fds;
  std::thread copy([&] {
    unshare(CLONE_FILES);
    in_copy = OpenUntilFull(&fds);
    CloseAll(&fds);
  });
  copy.join();
  int in_process = OpenUntilFull(&fds);
  CloseAll(&fds);
  Say(in_copy == in_process,
      "RLIMIT_NOFILE " + std::to_string(limit) + ", " + std::to_string(open_now) +
          " open in the process: a thread's copy takes " + std::to_string(in_copy) +
          " more, the process's table " + std::to_string(in_process) +
          " (the limit is on each table's numbers, and the copy starts as full as the process's)");
  // Four threads with tables of their own, each filled to the limit.
  CloseAll(&process);
  const int kThreads = 4;
  std::vector<int> each(kThreads);
  std::vector<std::thread> threads;
  for (int k = 0; k < kThreads; ++k) {
    threads.emplace_back([&, k] {
      syscall(__NR_close_range, 3u, ~0u, CLOSE_RANGE_UNSHARE);
      std::vector<int> mine;
      each[static_cast<size_t>(k)] = OpenUntilFull(&mine);
      CloseAll(&mine);
    });
  }
  int together = 0;
  for (int k = 0; k < kThreads; ++k) {
    threads[static_cast<size_t>(k)].join();
    together += each[static_cast<size_t>(k)];
  }
  Say(together > limit, std::to_string(kThreads) + " threads with tables of their own hold " +
                            std::to_string(together) + " descriptors at once under a limit of " +
                            std::to_string(limit));
  setrlimit(RLIMIT_NOFILE, &old);
}

// io_uring: a ring, its fixed-file table against RLIMIT_NOFILE, and direct
// opens while the process's table is full.
int RingSetup(io_uring_params* params) {
  std::memset(params, 0, sizeof *params);
  return static_cast<int>(syscall(__NR_io_uring_setup, 8, params));
}

// Opens /dev/null into fixed slot `slot` and waits for it; the result.
int DirectOpen(int ring, const io_uring_params& params, void* sq, io_uring_sqe* sqes,
               unsigned slot) {
  auto* base = static_cast<char*>(sq);
  auto* tail = reinterpret_cast<unsigned*>(base + params.sq_off.tail);
  unsigned mask = *reinterpret_cast<unsigned*>(base + params.sq_off.ring_mask);
  auto* array = reinterpret_cast<unsigned*>(base + params.sq_off.array);
  unsigned t = *tail;
  io_uring_sqe* sqe = &sqes[t & mask];
  std::memset(sqe, 0, sizeof *sqe);
  sqe->opcode = IORING_OP_OPENAT;
  sqe->fd = AT_FDCWD;
  sqe->addr = reinterpret_cast<__u64>("/dev/null");
  sqe->open_flags = O_RDONLY;
  sqe->file_index = slot + 1;
  array[t & mask] = t & mask;
  __atomic_store_n(tail, t + 1, __ATOMIC_RELEASE);
  if (syscall(__NR_io_uring_enter, ring, 1, 1, IORING_ENTER_GETEVENTS, nullptr, 0) < 0)
    return -errno;
  auto* cq_head = reinterpret_cast<unsigned*>(base + params.cq_off.head);
  unsigned cq_mask = *reinterpret_cast<unsigned*>(base + params.cq_off.ring_mask);
  auto* cqes = reinterpret_cast<io_uring_cqe*>(base + params.cq_off.cqes);
  unsigned h = *cq_head;
  int res = cqes[h & cq_mask].res;
  __atomic_store_n(cq_head, h + 1, __ATOMIC_RELEASE);
  return res;
}

void Uring(int limit) {
  int disabled = -1;
  if (FILE* f = std::fopen("/proc/sys/kernel/io_uring_disabled", "r")) {
    if (std::fscanf(f, "%d", &disabled) != 1) disabled = -1;
    std::fclose(f);
  }
  std::printf(
      "   /proc/sys/kernel/io_uring_disabled: %d (0: open to all; 1: to the group in"
      " io_uring_group; 2: to none)\n",
      disabled);
  io_uring_params params;
  int ring = RingSetup(&params);
  Say(ring >= 0, "io_uring_setup: " + Errno(ring));
  if (ring < 0) return;
  bool single = (params.features & IORING_FEAT_SINGLE_MMAP) != 0;
  size_t size = std::max(params.sq_off.array + params.sq_entries * sizeof(unsigned),
                         params.cq_off.cqes + params.cq_entries * sizeof(io_uring_cqe));
  void* sq = single
                 ? mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, ring, IORING_OFF_SQ_RING)
                 : MAP_FAILED;
  void* sqes = mmap(nullptr, params.sq_entries * sizeof(io_uring_sqe), PROT_READ | PROT_WRITE,
                    MAP_SHARED, ring, IORING_OFF_SQES);
  if (sq == MAP_FAILED || sqes == MAP_FAILED) {
    Say(false, "io_uring: the rings do not map");
    close(ring);
    return;
  }
  // Which operations the kernel has: the probe answers for each opcode.
  std::vector<char> probe(sizeof(io_uring_probe) + 256 * sizeof(io_uring_probe_op), 0);
  auto* p = reinterpret_cast<io_uring_probe*>(probe.data());
  long probed = syscall(__NR_io_uring_register, ring, IORING_REGISTER_PROBE, p, 256);
  auto has = [&](int op) {
    return probed >= 0 && op <= p->last_op && (p->ops[op].flags & IO_URING_OP_SUPPORTED);
  };
  Say(has(IORING_OP_OPENAT) && has(IORING_OP_READ) && has(IORING_OP_CLOSE),
      "IORING_REGISTER_PROBE: " + Errno(probed) + "; OPENAT, READ, CLOSE " +
          (has(IORING_OP_OPENAT) && has(IORING_OP_READ) && has(IORING_OP_CLOSE) ? "supported"
                                                                                : "missing") +
          "; linked reads of a file opened before them in the chain (IORING_FEAT_LINKED_FILE): " +
          ((params.features & IORING_FEAT_LINKED_FILE) ? "yes" : "no"));
  rlimit old;
  getrlimit(RLIMIT_NOFILE, &old);
  rlimit low = {static_cast<rlim_t>(limit), old.rlim_max};
  setrlimit(RLIMIT_NOFILE, &low);
  std::vector<int> empty(static_cast<size_t>(limit) + 1, -1);
  long over = syscall(__NR_io_uring_register, ring, IORING_REGISTER_FILES, empty.data(), limit + 1);
  std::string over_text = Errno(over);
  long at = syscall(__NR_io_uring_register, ring, IORING_REGISTER_FILES, empty.data(), limit);
  Say(over < 0 && at == 0, "RLIMIT_NOFILE " + std::to_string(limit) + ": a fixed-file table of " +
                               std::to_string(limit + 1) + " slots: " + over_text + "; of " +
                               std::to_string(limit) + ": " + Errno(at));
  std::vector<int> fds;
  OpenUntilFull(&fds);
  int opened = 0, first_error = 0;
  for (int slot = 0; slot < limit; ++slot) {
    int res =
        DirectOpen(ring, params, sq, static_cast<io_uring_sqe*>(sqes), static_cast<unsigned>(slot));
    if (res >= 0) {
      ++opened;
    } else if (first_error == 0) {
      first_error = -res;
    }
  }
  Say(opened == limit,
      "  with the process's table full (open gives EMFILE), direct opens into "
      "the ring's slots: " +
          std::to_string(opened) + " of " + std::to_string(limit) +
          (first_error ? std::string(", then ") + std::strerror(first_error) : std::string()));
  CloseAll(&fds);
  setrlimit(RLIMIT_NOFILE, &old);
  munmap(sqes, params.sq_entries * sizeof(io_uring_sqe));
  munmap(sq, size);
  close(ring);
}

// A child that refuses unshare and io_uring_setup with EPERM, as a
// container's filter may, and says what the calls give there.
void Refused() {
  pid_t child = fork();
  if (child == 0) {
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_unshare, 2, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_io_uring_setup, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM),
    };
    sock_fprog program = {static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
        prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) {
      std::printf("   (no filter could be set: %s)\n", std::strerror(errno));
      _exit(0);
    }
    long u = unshare(CLONE_FILES);
    std::string u_text = Errno(u);
    io_uring_params params;
    int ring = RingSetup(&params);
    std::string r_text = Errno(ring);
    // close_range is another call, which such filters let through.
    long c = syscall(__NR_close_range, ~0u, ~0u, CLOSE_RANGE_UNSHARE);
    std::string c_text = Errno(c);
    std::printf(
        "   under a filter refusing unshare and io_uring_setup: unshare %s;"
        " io_uring_setup %s; close_range(~0, ~0, CLOSE_RANGE_UNSHARE) %s\n",
        u_text.c_str(), r_text.c_str(), c_text.c_str());
    std::fflush(stdout);
    _exit(u < 0 && ring < 0 && c == 0 ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++failures;
}

}  // namespace

int main(int argc, char** argv) {
  int limit = argc > 1 ? std::max(8, std::atoi(argv[1])) : 64;
  utsname host;
  uname(&host);
  std::printf("   kernel %s, %ld processors\n", host.release, sysconf(_SC_NPROCESSORS_ONLN));
  std::fflush(stdout);
  OwnTable();
  TakeFromShared();
  CloseRangeUnshare();
  Limits(limit);
  Uring(limit);
  std::fflush(stdout);
  Refused();
  return failures == 0 ? 0 : 1;
}
