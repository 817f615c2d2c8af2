// The program's own texts but the usage text (usage.h): the fixed ones,
// and functions that build those with a value in them. The Shift-JIS texts
// go to standard output, the "kotosagu: " messages to standard error, each
// with its line end.
#ifndef KOTOSAGU_CLI_MESSAGES_H_
#define KOTOSAGU_CLI_MESSAGES_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "cli/message.h"
#include "search/search_output.h"

namespace kotosagu {

// "\aファイル名の指定が不正です": the file-name specification is invalid.
extern const char kBadFileSpec[];
// "\aドライブ名の指定が不正です": the drive list is invalid.
extern const char kBadDrives[];
// "\n処理を中断しました": processing was interrupted (by q).
extern const char kInterrupted[];
// The message when memory runs out, with its line end.
extern const char kOutOfMemory[];

// Why `what` could not be read, for the errno value `error`: a short text
// in lower case, as it follows "kotosagu: PATH: ".
std::string UnreadableReason(Unreadable what, int error);

// The message "kotosagu: PATH: TEXT" about `path`, the host's bytes.
Message AboutPath(std::string_view path, std::string_view text);

// The messages that the file-name patterns, or the drive entries, past
// `limit` are ignored.
Message IgnoredPatterns(size_t limit);
Message IgnoredDriveEntries(size_t limit);

// The hint after kBadDrives: what a drive entry looks like.
Message DriveEntryForm();

// The hint that `argument`, a second argument that starts with "/", names
// a directory but gives file-name patterns, and that `drive` (a drive
// letter and a colon) before it names the directory.
Message DirectoryAsPatterns(std::string_view argument, std::string_view drive);

// The message that the environment variable `variable` holds `setting`,
// which it refuses: "kotosagu: NAME is "VALUE"; it must be " and
// `must_be`.
Message BadSetting(std::string_view variable, std::string_view setting, std::string_view must_be);

// The message that the search string holds the character `code`, which
// Shift-JIS cannot write, named by its code point, after `shown` (the
// character as it was typed) in quotes when that is not empty.
Message UnwritableSearchText(char32_t code, std::string_view shown);

// A message built without allocating, for where memory may have run out.
struct FixedMessage {
  char text[256];
};

// The message that standard output cannot be written, for the errno value
// `error`.
FixedMessage CannotWriteOutput(int error);

}  // namespace kotosagu

#endif  // KOTOSAGU_CLI_MESSAGES_H_
