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

WalkEnd TreeWalker::Run(KeySource& keys, SharedDescriptors* shared) {
  stopped_ = false;
  for (size_t i = 0; i < dirs_.size(); ++i) {
    WalkDirectory(dirs_[i], kinds_[i], keys, shared);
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

// Depth first with an explicit stack, so that depth costs heap rather than
// call frames. The display path is one string: each level remembers its
// length and the names below are appended in place. The keys are polled
// before every request for an entry, the last one of each directory too. A
// key or a hook that stops the walk ends it there.
void TreeWalker::WalkDirectory(const std::string& dir, EntryKind kind, KeySource& keys,
                               SharedDescriptors* shared) {
  HostWalk host(shared);
  const bool host_form = form_ == PathForm::kHost;
  std::string shown;
  const bool started = host.Start(dir, kind, host_form ? &shown : nullptr);
  std::string path = host_form ? shown : dir;
  const std::string entry_path = path;
  const char separator = host_form ? HostSeparator() : '\\';
  std::vector<Level> levels(1);
  // The listings of directories left, emptied, for the next ones to fill.
  std::vector<std::vector<FindRecord>> spare;
  levels.back().path_length = path.size();
  if (!started || !host.List(&levels.back().records)) {
    OnUnreadableDirectory(entry_path, true, host.error());
  }
  while (!levels.empty() && !stopped_) {
    PollKeys(keys);
    if (stopped_) break;
    const FindRecord* entry = levels.back().Next();
    if (entry == nullptr) {
      Level done = std::move(levels.back());
      levels.pop_back();
      done.records.clear();
      spare.push_back(std::move(done.records));
      if (levels.empty()) break;
      // A parent that is not found again as it was gives nothing more.
      if (!host.Ascend()) levels.back().next = levels.back().records.size();
      path.resize(done.path_length);
      OnLeaveDirectory(done.entry, path);
      continue;
    }
    path.resize(levels.back().path_length);
    if (levels.size() > 1 || !EndsInSeparator(entry_path, form_)) path += separator;
    path += entry->name;
    if (!(entry->attributes & kAttributeDirectory)) {
      if (IsListed(entry->name)) {
        OnListedFile(*entry, path);
      } else {
        OnUnlistedFile(*entry, path);
      }
      continue;
    }
    if (entry->name[0] == '.') continue;
    switch (host.Descend(*entry)) {
      case Descent::kPassedOver:
        break;
      case Descent::kUnreadable:
        // Said, and walked like an empty directory: one poll, no entries.
        OnUnreadableDirectory(path, false, host.error());
        if (stopped_) break;
        OnEnterDirectory(*entry, path);
        if (!stopped_) PollKeys(keys);
        if (!stopped_) OnLeaveDirectory(*entry, path);
        break;
      case Descent::kEntered: {
        FindRecord record = *entry;
        OnEnterDirectory(record, path);
        std::vector<FindRecord> records;
        if (!spare.empty()) {
          records = std::move(spare.back());
          spare.pop_back();
        }
        levels.push_back(Level{std::move(records), 0, path.size(), std::move(record)});
        if (!host.List(&levels.back().records)) OnUnreadableDirectory(path, false, host.error());
        break;
      }
    }
  }
}

}  // namespace kotosagu
