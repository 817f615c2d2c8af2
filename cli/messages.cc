/*
 * Words the program's refusals, notices and failure reasons; nothing here writes them out. Most
 * functions return a Message whose pieces keep the user's text (Given) apart from the program's
 * own (Own), so whoever prints it can treat the two differently. The fixed texts are constant
 * arrays, and the output failure goes into a fixed-size buffer instead of a Message.
 */
#include "cli/messages.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace kotosagu {

const char kBadFileSpec[] =
    "\a\x83\x74\x83\x40\x83\x43\x83\x8B\x96\xBC\x82\xCC\x8E\x77\x92\xE8\x82\xAA\x95\x73\x90\xB3"
    "\x82\xC5\x82\xB7";
const char kBadDrives[] =
    "\a\x83\x68\x83\x89\x83\x43\x83\x75\x96\xBC\x82\xCC\x8E\x77\x92\xE8\x82\xAA\x95\x73\x90\xB3"
    "\x82\xC5\x82\xB7";
const char kInterrupted[] =
    "\n\x8F\x88\x97\x9D\x82\xF0\x92\x86\x92\x66\x82\xB5\x82\xDC\x82\xB5\x82\xBD";
// A ready array, so main can print it after std::bad_alloc without building a string.
const char kOutOfMemory[] = "kotosagu: out of memory\n";

// Only ENOENT depends on `what`; the other codes read the same for a file and a directory.
std::string UnreadableReason(Unreadable what, int error) {
  switch (error) {
    case ENOENT:
      return what == Unreadable::kFile ? "no such file" : "no such directory";
    case ENOTDIR:
      return "not a directory";
    case EACCES:
    case EPERM:
      return "permission denied";
    case EMFILE:
    case ENFILE:
      return "too many open files";
    case ELOOP:
      return "too many levels of symbolic links";
    case EIO:
      return "input/output error";
    case ENOMEM:
      return "out of memory";
    default: {
      std::string text = std::strerror(error);
      // Lowers just a leading ASCII capital, since the reason follows a colon in AboutPath: 'N'
      // (0x4E) becomes 'n' (0x6E). Any other first byte stays as it is.
      if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z')
        text[0] = static_cast<char>(text[0] + 0x20);
      return text;
    }
  }
}

Message AboutPath(std::string_view path, std::string_view text) {
  return Message().Own("kotosagu: ").Given(path).Own(": " + std::string(text) + "\n");
}

namespace {

Message Ignored(size_t limit, const char* what) {
  return Message().Own("kotosagu: more than " + std::to_string(limit) + " " + what +
                       ": the rest are ignored\n");
}

}  // namespace

Message IgnoredPatterns(size_t limit) { return Ignored(limit, "file-name patterns"); }

Message IgnoredDriveEntries(size_t limit) { return Ignored(limit, "drive entries"); }

Message DriveEntryForm() {
  return Message().Own(
      "kotosagu: a drive entry is a drive letter and a colon, then a directory: c:. for the "
      "working directory, z:/home/me from the root\n");
}

// `drive` is joined straight to `argument`, so it must bring its own colon: "c:" and "/home" read
// "c:/home".
Message DirectoryAsPatterns(std::string_view argument, std::string_view drive) {
  return Message()
      .Own("kotosagu: ")
      .Given(argument)
      .Own(
          " is a directory, but a second argument that starts with / gives file-name patterns: "
          "write ")
      .Own(drive)
      .Given(argument)
      .Own(" to search it, after the patterns if any\n");
}

Message BadSetting(std::string_view variable, std::string_view setting, std::string_view must_be) {
  return Message()
      .Own("kotosagu: " + std::string(variable) + " is \"")
      .Given(setting)
      .Own("\"; it must be " + std::string(must_be) + "\n");
}

Message UnwritableSearchText(char32_t code, std::string_view shown) {
  char name[16];
  // At least four hex digits: 0xE9 gives "U+00E9", 0x1F600 gives "U+1F600".
  std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(code));
  Message message;
  message.Own("kotosagu: the search string holds ");
  if (shown.empty()) {
    message.Own(name);
  } else {
    message.Own("\"").Given(shown).Own("\" (" + std::string(name) + ")");
  }
  return message.Own(", which Shift-JIS cannot write\n");
}

// A text longer than the buffer is cut short, still null-terminated.
FixedMessage CannotWriteOutput(int error) {
  FixedMessage message;
  std::snprintf(message.text, sizeof message.text, "kotosagu: cannot write standard output: %s\n",
                std::strerror(error));
  return message;
}

}  // namespace kotosagu
