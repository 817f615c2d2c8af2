// The scan alone: reads every regular file below DIR into memory, then feeds
// each through one matcher in 64 KiB blocks, as a search does, and prints the
// least thread CPU time of ROUNDS rounds (15 by default). Without the file
// system's share, which is most of a search's time and varies from run to
// run, it shows what a change to the skip costs or saves.
//
//   scan_only DIR SEARCH [ROUNDS] [none|portable|sse2|avx2|avx512|avx512vbmi] [utf-8]
//
// SEARCH is taken as Shift-JIS bytes: `"$(printf %s 表示 | iconv -t CP932)"`.
// With utf-8 the files are read as UTF-8 text (a tree converted to it), fed
// as a search feeds such a file: skipped in its own bytes, decoded where a
// match may start.
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "regular_files.h"
#include "text/feed/compiled_pattern.h"
#include "text/feed/utf8_feed.h"
#include "text/skip/cp932_feed.h"
#include "text/stream_matcher.h"

namespace {

double ThreadSeconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

bool ParseMethod(const char* name, kotosagu::SkipMethod* method) {
  using kotosagu::SkipMethod;
  const struct {
    const char* name;
    SkipMethod method;
  } kMethods[] = {{"none", SkipMethod::kNone},     {"portable", SkipMethod::kPortable},
                  {"sse2", SkipMethod::kSse2},     {"avx2", SkipMethod::kAvx2},
                  {"avx512", SkipMethod::kAvx512}, {"avx512vbmi", SkipMethod::kAvx512Vbmi}};
  for (const auto& m : kMethods) {
    if (std::strcmp(name, m.name) == 0) {
      *method = m.method;
      return true;
    }
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  kotosagu::SkipMethod method = kotosagu::SkipMethod::kBest;
  const bool utf8 = argc == 6 && std::strcmp(argv[5], "utf-8") == 0;
  if (argc < 3 || argc > 6 || (argc >= 5 && !ParseMethod(argv[4], &method)) ||
      (argc == 6 && !utf8)) {
    std::fprintf(stderr,
                 "usage: scan_only DIR SEARCH [ROUNDS] [none|portable|sse2|avx2|avx512|avx512vbmi] "
                 "[utf-8]\n");
    return 2;
  }
  const int rounds = argc >= 4 ? std::max(1, std::atoi(argv[3])) : 15;
  std::vector<std::string> names;
  ListRegularFiles(argv[1], &names);
  std::vector<std::string> files;
  unsigned long long bytes = 0;
  for (const std::string& name : names) {
    std::ifstream in(name, std::ios::binary);
    files.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    bytes += files.back().size();
  }

  const kotosagu::CompiledPattern pattern(
      argv[2], utf8 ? kotosagu::Encoding::kUtf8 : kotosagu::Encoding::kCp932,
      kotosagu::SearchSource::kRaw, method);
  kotosagu::StreamMatcher matcher(pattern.bytes());
  kotosagu::Utf8Feed feed(pattern.utf8_skipper());
  constexpr std::size_t kBlock = 64 * 1024;
  double best = 0;
  unsigned long long matches = 0;
  for (int round = 0; round < rounds; ++round) {
    matches = 0;
    const double start = ThreadSeconds();
    for (const std::string& file : files) {
      matcher.Reset();
      if (utf8) matcher.ReadDecodedText();
      feed.Start();
      kotosagu::LineNumber line_no = 1;
      auto report = [&matches](kotosagu::LineNumber line) {
        ++matches;
        return line != 0;  // a binary file's first match is its last
      };
      const auto* data = reinterpret_cast<const unsigned char*>(file.data());
      for (std::size_t at = 0; at < file.size(); at += kBlock) {
        const std::size_t size = std::min(kBlock, file.size() - at);
        if (utf8 ? !feed.Feed(matcher, data + at, size, line_no, report)
                 : !kotosagu::FeedCp932Block(matcher, pattern.cp932_skipper(), data + at, size,
                                             line_no, report)) {
          break;
        }
      }
      if (utf8) feed.Finish(matcher, line_no, report);
    }
    const double seconds = ThreadSeconds() - start;
    if (round == 0 || seconds < best) best = seconds;
  }
  std::printf("%zu files, %llu bytes, %llu matches: %.1f ms, %.0f MB/s\n", files.size(), bytes,
              matches, best * 1e3, static_cast<double>(bytes) / best / 1e6);
  return 0;
}
