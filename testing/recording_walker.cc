/*
 * Turns a tree walk into text: each hook appends one line to `log` in call order, and nothing here
 * clears it, so a second walk adds to the first. Both file hooks share File, which can also add
 * the content read through HostFile and then run a callback. An entry of the wrong kind fails the
 * test but is still logged, as the EXPECT checks do not stop the walk.
 */
#include "testing/recording_walker.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "walk/host_file.h"

namespace kotosagu::testing {
namespace {

std::string ReadAll(const FindRecord& entry) {
  HostFile file;
  if (!file.Open(entry)) return "(cannot open)";
  std::string content = "= ";
  unsigned char buffer[7];  // small, so that reading takes several calls
  // A Read of 0 ends the content. If the first one returns 0, the result is "= " alone, which
  // stays distinct from the text for a file that cannot be opened.
  while (size_t n = file.Read(buffer, sizeof buffer)) {
    content.append(reinterpret_cast<char*>(buffer), n);
  }
  return content;
}

// The errno values a walk meets by their names, which every host shares
// where the numbers differ; any other by its number.
std::string ErrorName(int error) {
  static const struct {
    int value;
    const char* name;
  } kNames[] = {
      {EPERM, "EPERM"},
      {ENOENT, "ENOENT"},
      {EIO, "EIO"},
      {EBADF, "EBADF"},
      {ENOMEM, "ENOMEM"},
      {EACCES, "EACCES"},
      {ENOTDIR, "ENOTDIR"},
      {ENFILE, "ENFILE"},
      {EMFILE, "EMFILE"},
      {ELOOP, "ELOOP"},
      {ENAMETOOLONG, "ENAMETOOLONG"},
  };
  for (const auto& known : kNames) {
    if (known.value == error) return known.name;
  }
  return std::to_string(error);
}

}  // namespace

void RecordingWalker::OnListedFile(const FindRecord& entry, const std::string& path) {
  File("listed ", entry, path);
}

void RecordingWalker::OnUnlistedFile(const FindRecord& entry, const std::string& path) {
  File("unlisted ", entry, path);
}

void RecordingWalker::OnEnterDirectory(const FindRecord& entry, const std::string& path) {
  EXPECT_TRUE(entry.attributes & kAttributeDirectory) << path;
  log += "enter " + path + "\n";
}

void RecordingWalker::OnLeaveDirectory(const FindRecord&, const std::string& path) {
  log += "leave " + path + "\n";
}

void RecordingWalker::OnUnreadableDirectory(const std::string& path, bool drive_entry, int error) {
  log += drive_entry ? "unreadable drive entry " : "unreadable ";
  log += path + " " + ErrorName(error) + "\n";
}

WalkStep RecordingWalker::OnKey(unsigned char key) {
  log += "key ";
  log += static_cast<char>(key);
  log += "\n";
  return WalkStep::kGoOn;
}

void RecordingWalker::File(const char* kind, const FindRecord& entry, const std::string& path) {
  EXPECT_FALSE(entry.attributes & kAttributeDirectory) << path;
  log += kind + path;
  if (read_files) log += " " + ReadAll(entry);
  log += "\n";
  // Called once the line is complete, so a callback that appends to `log` starts on a fresh line,
  // and one that changes the file cannot alter content already logged.
  if (after_file) after_file(path);
}

}  // namespace kotosagu::testing
