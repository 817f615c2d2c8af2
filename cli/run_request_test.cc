/*
 * Feeds argument lists to BuildRunRequest and compares the fields it returns. Tables of cases
 * drive the choice between patterns and drives, in the DOS form through Build and in both forms by
 * direct calls. Two further tests pin the built-in exclusion list and the joining of long
 * directories. The environment value is passed in as a plain argument, so the results don't depend
 * on the variables of the test's own process.
 */
#include "cli/run_request.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kotosagu {
namespace {

// Puts a program name in front, so a case's args[0] becomes all[1], the search text, and its
// args[1] the argument tested for "/". The form is left at its DOS default.
RunRequest Build(const std::vector<const char*>& args, const char* env) {
  std::vector<std::string> all = {"kotosagu"};
  all.insert(all.end(), args.begin(), args.end());
  return BuildRunRequest(all, all[1], env);
}

TEST(RunRequestTest, TakesSpecificationAndDrivesFromTheArguments) {
  const std::string defaults = default_exclusions;
  struct Case {
    std::vector<const char*> args;
    const char* env;
    std::string file_spec, drive_list, patterns_argument;
  };
  const Case cases[] = {
      {{"abc", "c:"}, nullptr, defaults, "c:", ""},
      {{"abc", "c:"}, "", defaults, "c:", ""},
      {{"abc", "c:", "d:\\work", "e:"}, nullptr, defaults, "c:;d:\\work;e:", ""},
      {{"abc", "c:"}, "*.bak;*.tmp", defaults + ";*.bak;*.tmp", "c:", ""},
      // A "/" argument replaces the defaults and KOTOSAGU alike.
      {{"abc", "/+*.c;*.h", "c:"}, "*.bak", "+*.c;*.h", "c:", "/+*.c;*.h"},
      {{"abc", "/"}, "*.bak", "", "", "/"},
      // Only the second argument is looked at for a "/".
      {{"abc", "c:", "/-*.txt"}, nullptr, defaults, "c:;/-*.txt", ""},
  };
  for (const Case& c : cases) {
    RunRequest request = Build(c.args, c.env);
    EXPECT_EQ(request.search_text, "abc");
    EXPECT_EQ(request.file_spec, c.file_spec) << c.args[1];
    EXPECT_EQ(request.drive_list, c.drive_list) << c.args[1];
    EXPECT_EQ(request.patterns_argument, c.patterns_argument) << c.args[1];
  }
}

TEST(RunRequestTest, HostFormTakesASecondArgumentWithTwoSlashesAsADirectory) {
  const struct {
    const char* second;
    bool directory;
  } cases[] = {
      {"/home/me/doc", true}, {"/srv/", true}, {"//", true},          {"/", false},
      {"/+", false},          {"/-", false},   {"/*.txt;*.c", false}, {"/srv", false},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"kotosagu", "abc", c.second, "c:"};
    RunRequest host = BuildRunRequest(args, "abc", nullptr, PathForm::kHost);
    // patterns_argument stays empty when the second argument went to the drives, where it then
    // stands ahead of "c:". "/srv/" has another slash at index 4, "/srv" has none.
    EXPECT_EQ(host.patterns_argument.empty(), c.directory) << c.second;
    EXPECT_EQ(host.drive_args.front(), c.directory ? c.second : "c:") << c.second;
    // The DOS form reads every one as patterns.
    RunRequest dos = BuildRunRequest(args, "abc", nullptr, PathForm::kDos);
    EXPECT_EQ(dos.patterns_argument, c.second);
    EXPECT_EQ(dos.drive_list, "c:");
  }
}

TEST(RunRequestTest, DefaultListHoldsItsTwentySixPatterns) {
  const std::string defaults = default_exclusions;
  EXPECT_EQ(defaults.size(), 160u);
  EXPECT_EQ(defaults[0], '-');
  // 25 separators make 26 patterns, as no ";" ends the list.
  EXPECT_EQ(std::count(defaults.begin(), defaults.end(), ';'), 25);
}

TEST(RunRequestTest, DriveListHasNoLengthBound) {
  std::string long_dir = "c:\\" + std::string(300, 'd');
  // Each directory is 303 characters, so the joined list is 607.
  RunRequest request = Build({"abc", long_dir.c_str(), long_dir.c_str()}, nullptr);
  EXPECT_EQ(request.drive_list, long_dir + ";" + long_dir);
}

}  // namespace
}  // namespace kotosagu
