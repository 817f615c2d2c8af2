#include "search/ordered_writer.h"

#include <chrono>
#include <new>
#include <thread>
#include <utility>

namespace kotosagu {
namespace {

// How long Wait sleeps at most before it looks again for polls that no
// file's worker will make.
constexpr std::chrono::milliseconds kOutputTick{1};
// How long the writer waits for more lines from a head it has just written
// lines of, before it leaves the rest to the head's worker.
constexpr std::chrono::microseconds kLinger{200};

}  // namespace

OrderedWriter::OrderedWriter(ScanProgress& progress, const ScanSlots& slots, HeldLines& held,
                             PollReplay& polls, SearchOutput& output,
                             std::function<void(std::uint64_t head)> head_moved,
                             std::function<void()> stop, std::function<void()> tick,
                             std::function<void(std::uint64_t head)> lingers)
    : progress_(progress),
      slots_(slots),
      held_(held),
      polls_(polls),
      output_(output),
      shows_text_(output.ShowsText()),
      head_moved_(std::move(head_moved)),
      stop_(std::move(stop)),
      tick_(std::move(tick)),
      lingers_(std::move(lingers)) {}

void OrderedWriter::TryWrite(std::uint64_t scanning) {
  for (;;) {
    // Whoever holds the baton sees, after it lets go, whatever made this
    // call: so either this thread writes it, or the holder does.
    if (baton_.exchange(true)) return;
    WriteReady(scanning);
    baton_ = false;
    if (!Ready()) return;
  }
}

bool OrderedWriter::Ready() const {
  if (progress_.stopped.load() || ended_.load()) return false;
  std::uint64_t head = progress_.head.load();
  if (head < progress_.published.load()) {
    const ScanSlot& slot = slots_.At(head);
    return slot.done.load() || slot.has_lines.load() || polls_.made() < slot.polls_before;
  }
  return polls_.made() < progress_.published_polls.load() || progress_.walk_finished.load();
}

void OrderedWriter::End(WalkEnd end) {
  if (!ended_.load()) end_ = end;
  ended_ = true;
  if (end == WalkEnd::kStopped) stop_();
  end_wake_.Wake();
}

bool OrderedWriter::MoreComes(const ScanSlot& slot) const {
  auto until = std::chrono::steady_clock::now() + kLinger;
  while (!slot.has_lines.load() && !slot.done.load() && !progress_.stopped.load()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::yield();
  }
  return true;
}

void OrderedWriter::WriteReady(std::uint64_t scanning) {
  while (!progress_.stopped.load() && !ended_.load()) {
    // Read before the slots: the polls published then all come before any
    // file not yet seen below, since the walk stores them after the slots.
    std::uint64_t polls_ready = progress_.published_polls.load();
    std::uint64_t head = progress_.head.load();
    if (head >= progress_.published.load()) {
      bool finished = progress_.walk_finished.load();
      if (finished) polls_ready = progress_.published_polls.load();  // the walk's last count
      if (!polls_.PollUpTo(polls_ready)) return End(WalkEnd::kStopped);
      if (finished && head >= progress_.published.load()) End(WalkEnd::kCompleted);
      return;
    }
    ScanSlot& slot = slots_.At(head);
    // The polls the walk made before this file.
    if (!polls_.PollUpTo(slot.polls_before)) return End(WalkEnd::kStopped);
    bool done = slot.done.load();
    bool wrote;
    if (shows_text_) {
      size_t count = 0;
      held_.Take(slot, done, &writing_rows_, &count);
      wrote = count > 0;
      for (const std::string& rows : writing_rows_) {
        if (!output_.OnRows(slot.path, rows, count)) return End(WalkEnd::kStopped);
        count = 0;  // told once, with the first batch
      }
      held_.KeepRoom(&writing_rows_);
    } else {
      held_.Take(slot, done, &writing_);
      wrote = !writing_.empty();
      for (LineNumber line : writing_) {
        if (!output_.OnMatch(slot.path, line)) return End(WalkEnd::kStopped);
      }
      writing_.clear();
    }
    if (!done) {
      // A head that finds lines while they are written goes on scanning
      // while this thread writes them; one that finds none for a while
      // writes the rest itself. Its own worker goes back to scanning at
      // once: nobody else finds them.
      if (wrote && head != scanning) {
        if (lingers_) lingers_(head);
        if (MoreComes(slot)) continue;
      }
      return;
    }
    if (slot.scanned) output_.OnScanned(slot.bytes_read);
    if (slot.error != 0) output_.OnUnreadable(slot.what, slot.path, slot.error);
    progress_.head = head + 1;
    head_moved_(head + 1);
  }
}

WalkEnd OrderedWriter::Wait() {
  for (;;) {
    TryWrite();
    if (progress_.failed.load()) throw std::bad_alloc();
    if (ended_.load() && !baton_.load()) {
      // The baton's last holder is out: its writes are all made.
      while (baton_.exchange(true)) std::this_thread::yield();
      WalkEnd end = end_;
      baton_ = false;
      return end;
    }
    if (progress_.stopped.load()) return WalkEnd::kStopped;
    // Awake for what there is to write, unless another thread writes it.
    end_wake_.Sleep(
        [&] { return progress_.stopped.load() || ended_.load() || (!baton_.load() && Ready()); },
        kOutputTick);
    polls_.FollowTerminal();
    tick_();
  }
}

}  // namespace kotosagu
