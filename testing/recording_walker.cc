#include "testing/recording_walker.h"

#include <gtest/gtest.h>

#include "walk/host_file.h"

namespace kotosagu::testing {
namespace {

std::string ReadAll(const FindRecord& entry) {
  HostFile file;
  if (!file.Open(entry)) return "(cannot open)";
  std::string content = "= ";
  unsigned char buffer[7];  // small, so that reading takes several calls
  while (size_t n = file.Read(buffer, sizeof buffer)) {
    content.append(reinterpret_cast<char*>(buffer), n);
  }
  return content;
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
  if (after_file) after_file(path);
}

}  // namespace kotosagu::testing
