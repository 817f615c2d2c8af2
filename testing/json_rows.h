// The JSON lines of KOTOSAGU_FORMAT=json, read by a real JSON reader
// (Python's json) for the tests on POSIX hosts, not by comparing strings.
#ifndef KOTOSAGU_TESTING_JSON_ROWS_H_
#define KOTOSAGU_TESTING_JSON_ROWS_H_

#include <cstdint>
#include <string>
#include <vector>

namespace kotosagu::testing {

// One object, with the fields of its type; the others stay empty or 0.
struct JsonRow {
  std::string type;  // "match", "binary", "message" or "summary"
  std::string path;  // "path", or the bytes "path_bytes" gives in base64
  std::int64_t line = 0, column = 0, end_line = 0, offset = 0, end_offset = 0;
  std::string text, lines;  // UTF-8; "text" is a message's too
  std::int64_t files = 0, bytes = 0, matches = 0;
};

// The objects of `out`, one a line, in order. A line that is not one JSON
// object of the types above, with its keys in their order, fails the
// current test, and so does a reader that cannot run.
std::vector<JsonRow> ReadJsonRows(const std::string& out);

}  // namespace kotosagu::testing

#endif  // KOTOSAGU_TESTING_JSON_ROWS_H_
