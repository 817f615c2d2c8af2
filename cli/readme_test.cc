// End to end: the README's examples, run as a reader runs them. Every
// fenced block of the README marked `console` is a piece of one shell
// session: a line that starts with "$ " is a command, and the lines after
// it, up to the next command or the end of the block, are what it shows on
// a terminal (in colour or not). Each command runs on a pseudo-terminal from the top of the
// source tree, in a shell with no locale set, as on a fresh Debian image,
// and must show exactly those lines. A command shown without output sets
// something up for the ones after it (an export, an unset): it runs again,
// silenced, before each later command, as it would have in the one shell.
// `./build/kotosagu`, the program the README's set-up builds, stands for
// the POSIX build under test.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "testing/program_under_test.h"
#include "testing/pty.h"
#include "testing/same_output.h"

namespace kotosagu {
namespace {

struct Example {
  int line = 0;         // the README's line of the command
  std::string command;  // as written after "$ "
  std::string shown;    // the lines shown under it, each ended by LF
};

std::vector<Example> ConsoleExamples(const std::string& readme) {
  std::vector<Example> examples;
  bool in_console = false, in_other = false;
  int number = 0;
  for (size_t at = 0; at < readme.size();) {
    size_t end = readme.find('\n', at);
    if (end == std::string::npos) end = readme.size();
    std::string line = readme.substr(at, end - at);
    at = end + 1;
    ++number;
    if (in_console || in_other) {
      if (line == "```") {
        in_console = in_other = false;
      } else if (in_console && line.rfind("$ ", 0) == 0) {
        examples.push_back({number, line.substr(2), ""});
      } else if (in_console && !examples.empty()) {
        examples.back().shown += line + "\n";
      }
    } else if (line == "```console") {
      in_console = true;
    } else if (line.rfind("```", 0) == 0) {
      in_other = true;
    }
  }
  return examples;
}

// `text` in single quotes for the shell.
std::string Quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// `command` with each `./build/kotosagu` that starts a word turned into the
// program under test.
std::string WithProgramUnderTest(const std::string& command) {
  const std::string built = "./build/kotosagu";
  const std::string program = Quoted(KOTOSAGU_BINARY);
  std::string out;
  for (size_t i = 0; i < command.size();) {
    bool word_start = i == 0 || command[i - 1] == ' ';
    size_t after = i + built.size();
    if (word_start && command.compare(i, built.size(), built) == 0 &&
        (after == command.size() || command[after] == ' ')) {
      out += program;
      i = after;
    } else {
      out += command[i++];
    }
  }
  return out;
}

// What a terminal shows of `screen`: its own CR before each LF dropped,
// and the sequences that colour text (ESC [ ... m), which show nothing.
std::string Shown(const std::string& screen) {
  std::string out;
  for (size_t i = 0; i < screen.size(); ++i) {
    if (screen[i] == '\r' && i + 1 < screen.size() && screen[i + 1] == '\n') continue;
    if (screen.compare(i, 2, "\x1b[") == 0) {
      size_t end = i + 2;
      while (end < screen.size() &&
             ((screen[end] >= '0' && screen[end] <= '9') || screen[end] == ';')) {
        ++end;
      }
      if (end < screen.size() && screen[end] == 'm') {
        i = end;
        continue;
      }
    }
    out += screen[i];
  }
  return out;
}

TEST(ReadmeTest, ConsoleExamplesShowWhatTheyPrint) {
  KOTOSAGU_POSIX_ONLY("the README's examples run the Linux build");
  std::ifstream in(KOTOSAGU_SOURCE_DIR "/README.md", std::ios::binary);
  ASSERT_TRUE(in) << "cannot read " << KOTOSAGU_SOURCE_DIR "/README.md";
  std::vector<Example> examples = ConsoleExamples(
      std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
  ASSERT_FALSE(examples.empty()) << "README.md shows no console example";

  std::string setup = "cd " + Quoted(KOTOSAGU_SOURCE_DIR) + " || exit 127\n";
  for (const Example& example : examples) {
    std::string script = setup + WithProgramUnderTest(example.command) + "\n";
    testing::PtyResult result =
        testing::RunOnPty({"/bin/sh", "-c", script}, {"PATH=/usr/bin:/bin"}, "");
    std::string shown = Shown(result.screen);
    EXPECT_TRUE(testing::SameOutput(shown, example.shown))
        << "README.md:" << example.line << ": $ " << example.command << "\nshows:\n"
        << shown;
    if (example.shown.empty()) {
      setup += "{ " + WithProgramUnderTest(example.command) + "\n} >/dev/null 2>&1 </dev/null\n";
    }
  }
}

}  // namespace
}  // namespace kotosagu
