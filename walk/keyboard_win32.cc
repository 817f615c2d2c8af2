// The keyboard on Windows.
//
// A console gives its key presses without echo and without waiting for a
// line; its input mode is restored when the keyboard is given back, at exit,
// and on Ctrl-C, Ctrl-Break and the closing of the console, before the
// process ends as it would have. A key with a character gives that
// character's code page 932 bytes; a key without one (a function or cursor
// key) gives 0 and then its scan code; keys that only modify others give
// nothing. Redirected input gives its bytes: a pipe only what is already in
// it, so it never blocks the walk; a disk file reads on to its end. Other
// kinds of standard input give no keys.
//
// A pipe that cannot be peeked (Wine's view of a POSIX pipe) is read by a
// thread of its own, one block at a time as the keyboard asks for it. Its
// first block is waited for a moment when the keyboard starts, so that
// bytes in the pipe before the program started reach the first poll.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <functional>

#include "walk/code_page.h"
#include "walk/keyboard.h"
#include "walk/keyboard_host.h"

namespace kotosagu {
namespace {

enum class Input { kNone, kConsole, kPipe, kPipeThread, kDisk };

// How long StartKeyboard waits for the reading thread's first block.
constexpr DWORD kFirstBlockWaitMs = 100;

struct KeyboardState {
  bool started = false;
  Input source = Input::kNone;
  HANDLE input = nullptr;
  bool ended = false;  // redirected input has no more bytes
  unsigned char buffer[4096];
  size_t begin = 0;
  size_t end = 0;
};

KeyboardState keyboard;

// The thread that reads an unpeekable pipe. It waits for a request, reads
// one block into `buffer` and signals `done`; at the end of input, or on an
// error, it signals with `count` 0 and returns.
struct PipeReader {
  HANDLE thread = nullptr;
  HANDLE input = nullptr;
  HANDLE request = nullptr;  // auto-reset: the keyboard asks for a block
  HANDLE done = nullptr;     // auto-reset: the block is in `buffer`
  unsigned char buffer[4096];
  DWORD count = 0;
  // Kept by the keyboard's side only.
  bool asked = false;     // a block is asked for and not yet collected
  bool ready = false;     // a collected block waits in `buffer`
  bool finished = false;  // the thread has given its last block
};

PipeReader reader;

DWORD WINAPI ReadPipe(void*) {
  for (;;) {
    WaitForSingleObject(reader.request, INFINITE);
    DWORD n = 0;
    if (!ReadFile(reader.input, reader.buffer, sizeof reader.buffer, &n, nullptr)) n = 0;
    reader.count = n;
    SetEvent(reader.done);
    if (n == 0) return 0;
  }
}

// Starts the reading thread for `input` once per process. False when it
// cannot be started.
bool StartPipeReader(HANDLE input) {
  if (reader.thread != nullptr) return reader.input == input;
  reader.input = input;
  reader.request = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  reader.done = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (reader.request == nullptr || reader.done == nullptr) return false;
  reader.thread = CreateThread(nullptr, 64 * 1024, ReadPipe, nullptr, 0, nullptr);
  return reader.thread != nullptr;
}

// Asks for a block if none is asked for or waiting, and collects it if it
// comes within `wait_ms`. True when a block (or the end) is ready.
bool CollectBlock(DWORD wait_ms) {
  if (reader.ready) return true;
  if (reader.finished) return false;
  if (!reader.asked) {
    SetEvent(reader.request);
    reader.asked = true;
  }
  if (WaitForSingleObject(reader.done, wait_ms) != WAIT_OBJECT_0) return false;
  reader.asked = false;
  reader.ready = true;
  return true;
}

// Shared with the control handler, which runs on a thread of its own.
HANDLE console_input = nullptr;
DWORD saved_mode = 0;
volatile LONG mode_changed = 0;

void PutModeBack() {
  if (InterlockedExchange(&mode_changed, 0) != 0) SetConsoleMode(console_input, saved_mode);
}

// Restores the console and lets the next handler (in the end the host's
// default, which ends the process) deal with the event.
BOOL WINAPI OnControl(DWORD) {
  PutModeBack();
  return FALSE;
}

bool IsModifierKey(WORD key) {
  switch (key) {
    case VK_SHIFT:
    case VK_CONTROL:
    case VK_MENU:
    case VK_CAPITAL:
    case VK_NUMLOCK:
    case VK_SCROLL:
    case VK_LWIN:
    case VK_RWIN:
      return true;
    default:
      return false;
  }
}

// Appends the bytes of one key press to the keyboard's buffer, which is
// empty. Returns false when the press gives none.
bool TakeKeyEvent(const KEY_EVENT_RECORD& key) {
  unsigned char bytes[4];
  size_t count = 0;
  wchar_t c = key.uChar.UnicodeChar;
  if (c != 0) {
    // Half a surrogate pair has no code page 932 form, nor has a character
    // outside it: neither gives a key.
    bool lacks = false;
    std::string sjis = ToCodePage(std::wstring_view(&c, 1), &lacks);
    if (sjis.empty() || lacks || sjis.size() > sizeof bytes) return false;
    std::copy(sjis.begin(), sjis.end(), bytes);
    count = sjis.size();
  } else if (!IsModifierKey(key.wVirtualKeyCode)) {
    bytes[0] = 0;
    bytes[1] = static_cast<unsigned char>(key.wVirtualScanCode);
    count = 2;
  } else {
    return false;
  }
  size_t repeat = std::max<WORD>(key.wRepeatCount, 1);
  keyboard.begin = keyboard.end = 0;
  for (size_t r = 0; r < repeat && keyboard.end + count <= sizeof keyboard.buffer; ++r) {
    for (size_t i = 0; i < count; ++i) keyboard.buffer[keyboard.end++] = bytes[i];
  }
  return true;
}

// Fills the empty buffer from the console without waiting. False when no
// key press is waiting.
bool FillFromConsole() {
  for (;;) {
    INPUT_RECORD record;
    DWORD n = 0;
    if (!PeekConsoleInputW(keyboard.input, &record, 1, &n) || n == 0) return false;
    if (!ReadConsoleInputW(keyboard.input, &record, 1, &n) || n == 0) return false;
    if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown &&
        TakeKeyEvent(record.Event.KeyEvent)) {
      return true;
    }
  }
}

// Fills the empty buffer from redirected input without waiting. False when
// no byte is there yet or input has ended.
bool FillFromStream() {
  if (keyboard.ended) return false;
  if (keyboard.source == Input::kPipeThread) {
    if (!CollectBlock(0)) {
      keyboard.ended = reader.finished;
      return false;
    }
    reader.ready = false;
    if (reader.count == 0) {
      reader.finished = true;
      keyboard.ended = true;
      return false;
    }
    std::copy(reader.buffer, reader.buffer + reader.count, keyboard.buffer);
    keyboard.begin = 0;
    keyboard.end = reader.count;
    return true;
  }
  DWORD want = sizeof keyboard.buffer;
  if (keyboard.source == Input::kPipe) {
    DWORD available = 0;
    if (!PeekNamedPipe(keyboard.input, nullptr, 0, nullptr, &available, nullptr)) {
      // The writer has closed its end, or the pipe cannot be read.
      keyboard.ended = true;
      return false;
    }
    if (available == 0) return false;
    want = std::min(want, available);
  }
  DWORD n = 0;
  if (!ReadFile(keyboard.input, keyboard.buffer, want, &n, nullptr) || n == 0) {
    keyboard.ended = true;
    return false;
  }
  keyboard.begin = 0;
  keyboard.end = n;
  return true;
}

}  // namespace

void StartHostKeys() {
  if (keyboard.started) return;
  keyboard.started = true;
  keyboard.ended = false;
  keyboard.begin = keyboard.end = 0;
  keyboard.source = Input::kNone;
  keyboard.input = GetStdHandle(STD_INPUT_HANDLE);
  if (keyboard.input == nullptr || keyboard.input == INVALID_HANDLE_VALUE) return;
  DWORD mode;
  if (GetConsoleMode(keyboard.input, &mode)) {
    keyboard.source = Input::kConsole;
    console_input = keyboard.input;
    saved_mode = mode;
    SetConsoleCtrlHandler(OnControl, TRUE);
    if (SetConsoleMode(keyboard.input, mode & ~(ENABLE_ECHO_INPUT | ENABLE_LINE_INPUT))) {
      InterlockedExchange(&mode_changed, 1);
    }
    return;
  }
  switch (GetFileType(keyboard.input)) {
    case FILE_TYPE_PIPE: {
      DWORD available;
      if (PeekNamedPipe(keyboard.input, nullptr, 0, nullptr, &available, nullptr) ||
          GetLastError() == ERROR_BROKEN_PIPE) {
        keyboard.source = Input::kPipe;
      } else if (StartPipeReader(keyboard.input)) {
        keyboard.source = Input::kPipeThread;
        CollectBlock(kFirstBlockWaitMs);
      }
      break;
    }
    case FILE_TYPE_DISK:
      keyboard.source = Input::kDisk;
      break;
    default:
      break;
  }
}

bool PollHostKeys(unsigned char* key) {
  if (!keyboard.started || keyboard.source == Input::kNone) return false;
  if (keyboard.begin == keyboard.end) {
    bool filled = keyboard.source == Input::kConsole ? FillFromConsole() : FillFromStream();
    if (!filled) return false;
  }
  *key = keyboard.buffer[keyboard.begin++];
  return true;
}

void RestoreHostKeys() {
  if (!keyboard.started) return;
  if (keyboard.source == Input::kConsole) {
    PutModeBack();
    SetConsoleCtrlHandler(OnControl, FALSE);
  }
  keyboard.source = Input::kNone;
  keyboard.begin = keyboard.end = 0;
  keyboard.started = false;
}

// The console's state needs no tending, and no signal goes to one thread
// rather than another.
void FollowHostTerminal() {}

void StartThreadsAwayFromHostKeys(const std::function<void()>& start) { start(); }

}  // namespace kotosagu
