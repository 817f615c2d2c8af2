#include "walk/tree_walker.h"

#include <utility>

#include "walk/ascii_case.h"
#include "walk/host_dirs.h"
#include "walk/key_source.h"
#include "walk/tokenizer.h"
#include "walk/wildcard.h"

namespace kotosagu {
namespace {

constexpr std::string_view kListDelimiters = ";, ";

// Calls `add(token)` for each token of `list` while `stored` holds fewer
// than `limit` items, and counts the tokens past the limit in `*ignored`.
// False as soon as `add` is.
template <typename Add>
bool AddTokens(std::string_view list, const std::vector<std::string>& stored, size_t limit,
               size_t* ignored, Add add) {
  Tokenizer tokens(list, kListDelimiters);
  while (auto token = tokens.Next()) {
    if (stored.size() == limit) {
      ++*ignored;
      while (tokens.Next()) ++*ignored;
      break;
    }
    if (!add(*token)) return false;
  }
  return true;
}

// Whether a drive entry ends in a separator already (the user doubled its
// final backslash, or ended it with "/"), so that no backslash goes between
// it and the names below it.
bool EndsInSeparator(const std::string& dir, PathForm form) {
  if (dir.empty()) return false;
  // "/" separates on every host; "\\" is a byte of a name on POSIX.
  if (form == PathForm::kHost) return dir.back() == HostSeparator() || dir.back() == '/';
  return dir.back() == '\\' || dir.back() == '/';
}

// How much of a drive entry's display path goes before the names below
// it: all of it, but in the host form one separator of a run that ends it
// (so "a;b//" gives "a;b/f.txt", as "a;b/" does).
size_t EntryLength(const std::string& dir, PathForm form) {
  size_t length = dir.size();
  if (form != PathForm::kHost) return length;
  auto separator = [&](size_t at) { return dir[at] == HostSeparator() || dir[at] == '/'; };
  while (length >= 2 && separator(length - 1) && separator(length - 2)) --length;
  return length;
}

// One directory being listed: its entries as the host listed them and the
// next one to hand out, the length of its display path, and its own record
// in the parent (unused for the drive entry).
struct Level {
  std::vector<FindRecord> records;
  size_t next = 0;
  size_t path_length = 0;
  FindRecord entry;

  // The next entry, or null when the listing is over.
  const FindRecord* Next() { return next < records.size() ? &records[next++] : nullptr; }
};

}  // namespace

bool TreeWalker::SetFileSpec(std::string_view spec) {
  if (spec.empty() || spec[0] == '\0') return false;
  return AddTokens(spec, name_patterns_, kMaxPatterns, &ignored_patterns_,
                   [this](std::string_view token) {
                     if ((token == "*" || token == "*.*") && OnMatchAllPattern()) return false;
                     if (token.size() > kMaxPatternBytes) return false;
                     std::string pattern(token);
                     UpperAscii(&pattern);
                     name_patterns_.push_back(std::move(pattern));
                     return true;
                   });
}

bool TreeWalker::SetDrives(std::string_view list) {
  if (list.empty() || list[0] == '\0') return false;
  return AddTokens(list, dirs_, kMaxDirs, &ignored_dirs_, [this](std::string_view token) {
    if (token.size() < 2 || token[1] != ':') return false;
    std::string dir(token);
    if (dir.back() == '\\') dir.pop_back();
    if (form_ == PathForm::kDos) UpperAscii(&dir);
    dirs_.push_back(std::move(dir));
    kinds_.push_back(EntryKind::kDrive);
    return true;
  });
}

bool TreeWalker::AddHostPath(std::string_view path) {
  if (path.empty()) return false;
  if (dirs_.size() == kMaxDirs) {
    ++ignored_dirs_;
    return true;
  }
  dirs_.emplace_back(path);
  kinds_.push_back(EntryKind::kHostPath);
  return true;
}

// A walk of one drive entry: the host's open directories, the display path
// (one string: each level remembers its length and the names below are
// appended in place), and a level for each directory open, with where the
// walk is in its listing.
struct TreeWalker::Walk {
  explicit Walk(SharedDescriptors* shared) : host(shared) {}

  size_t dir = 0;  // the drive entry's place in dirs_
  HostWalk host;
  std::string entry_path;  // the drive entry's display path
  std::string path;
  std::vector<Level> levels;
  // The listings of directories left, emptied, for the next ones to fill.
  std::vector<std::vector<FindRecord>> spare;
};

TreeWalker::TreeWalker() = default;
TreeWalker::~TreeWalker() = default;

WalkEnd TreeWalker::Run(KeySource& keys, SharedDescriptors* shared) {
  stopped_ = false;
  paused_ = false;
  bool resumed = walk_ != nullptr;
  size_t first = 0;
  if (resumed) {
    walk_->host.Share(shared);
    first = walk_->dir;
  }
  for (size_t i = first; i < dirs_.size(); ++i) {
    if (!resumed) StartWalk(i, shared);
    GoOn(keys, resumed);
    resumed = false;
    if (paused_) return WalkEnd::kPaused;
    walk_.reset();
    if (stopped_) return WalkEnd::kStopped;
  }
  return WalkEnd::kCompleted;
}

bool TreeWalker::OnMatchAllPattern() { return false; }
void TreeWalker::OnListedFile(const FindRecord&, const std::string&) {}
void TreeWalker::OnUnlistedFile(const FindRecord&, const std::string&) {}
void TreeWalker::OnEnterDirectory(const FindRecord&, const std::string&) {}
void TreeWalker::OnLeaveDirectory(const FindRecord&, const std::string&) {}
void TreeWalker::OnUnreadableDirectory(const std::string&, bool, int) {}
WalkStep TreeWalker::OnKey(unsigned char) { return WalkStep::kGoOn; }

bool TreeWalker::IsListed(std::string_view name) const {
  std::string upper(name);
  UpperAscii(&upper);
  return MatchesAnyPattern(name_patterns_, upper);
}

// At most one key a poll.
void TreeWalker::PollKeys(KeySource& keys) {
  unsigned char key;
  if (keys.Poll(&key) && OnKey(key) == WalkStep::kStop) stopped_ = true;
}

void TreeWalker::StartWalk(size_t i, SharedDescriptors* shared) {
  walk_ = std::make_unique<Walk>(shared);
  Walk& w = *walk_;
  w.dir = i;
  const bool host_form = form_ == PathForm::kHost;
  std::string shown;
  const bool started = w.host.Start(dirs_[i], kinds_[i], host_form ? &shown : nullptr);
  w.entry_path = host_form ? shown : dirs_[i];
  w.path = w.entry_path;
  w.levels.resize(1);
  w.levels.back().path_length = EntryLength(w.path, form_);
  if (!started || !w.host.List(&w.levels.back().records)) {
    OnUnreadableDirectory(w.entry_path, true, w.host.error());
  }
}

// Depth first with an explicit stack, so that depth costs heap rather than
// call frames. The keys are polled before every request for an entry, the
// last one of each directory too. A key or a hook that stops the walk ends
// it there; a file's hook that pauses it leaves the walk at that file.
void TreeWalker::GoOn(KeySource& keys, bool resumed) {
  Walk& w = *walk_;
  std::vector<Level>& levels = w.levels;
  std::string& path = w.path;
  const char separator = form_ == PathForm::kHost ? HostSeparator() : '\\';
  while (!levels.empty() && !stopped_) {
    // The file paused at was polled for already.
    if (!resumed) PollKeys(keys);
    resumed = false;
    if (stopped_) break;
    const FindRecord* entry = levels.back().Next();
    if (entry == nullptr) {
      Level done = std::move(levels.back());
      levels.pop_back();
      done.records.clear();
      w.spare.push_back(std::move(done.records));
      if (levels.empty()) break;
      const bool back = w.host.Ascend();
      path.resize(done.path_length);
      OnLeaveDirectory(done.entry, path);
      // A parent that is not found again as it was gives nothing more; one
      // out of reach, rather than gone, is said.
      if (!back) {
        Level& parent = levels.back();
        parent.next = parent.records.size();
        if (w.host.error() != 0 && !stopped_) {
          path.resize(parent.path_length);
          OnUnreadableDirectory(path, false, w.host.error());
        }
      }
      continue;
    }
    path.resize(levels.back().path_length);
    if (levels.size() > 1 || !EndsInSeparator(w.entry_path, form_)) path += separator;
    path += entry->name;
    if (!(entry->attributes & kAttributeDirectory)) {
      if (IsListed(entry->name)) {
        OnListedFile(*entry, path);
      } else {
        OnUnlistedFile(*entry, path);
      }
      if (paused_) {
        --levels.back().next;  // handed to its hook again when the walk goes on
        return;
      }
      continue;
    }
    if (entry->name[0] == '.') continue;
    switch (w.host.Descend(*entry)) {
      case Descent::kPassedOver:
        break;
      case Descent::kUnreadable:
        // Said, and walked like an empty directory: one poll, no entries.
        OnUnreadableDirectory(path, false, w.host.error());
        if (stopped_) break;
        OnEnterDirectory(*entry, path);
        if (!stopped_) PollKeys(keys);
        if (!stopped_) OnLeaveDirectory(*entry, path);
        break;
      case Descent::kEntered: {
        FindRecord record = *entry;
        OnEnterDirectory(record, path);
        std::vector<FindRecord> records;
        if (!w.spare.empty()) {
          records = std::move(w.spare.back());
          w.spare.pop_back();
        }
        levels.push_back(Level{std::move(records), 0, path.size(), std::move(record)});
        if (!w.host.List(&levels.back().records)) {
          OnUnreadableDirectory(path, false, w.host.error());
        }
        break;
      }
    }
  }
}

}  // namespace kotosagu
