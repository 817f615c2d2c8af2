/*
 * Feeds the output under test to a Python child on standard input and splits the lines it prints,
 * one an object, into rows. The script and the extraction in ReadJsonRows must keep the same
 * twelve space-separated fields in the same order. A failed assertion or decoding error in the
 * script ends it with a nonzero status, which fails the current test.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "testing/json_rows.h"
#include "testing/subprocess.h"

namespace kotosagu::testing {
namespace {

// Reads each object and writes it again as a line of its fields, strings
// in hex, so that no reading of strings is left to this side.
const char kReader[] = R"(import base64, json, sys
keys = {
    'match': ['type', 'path', 'line', 'column', 'end_line', 'offset', 'end_offset', 'text', 'lines'],
    'binary': ['type', 'path'],
    'message': ['type', 'text'],
    'summary': ['type', 'files', 'bytes', 'matches', 'elapsed'],
}
h = lambda s: s.encode('utf-8').hex() or '-'
for line in sys.stdin.buffer.read().decode('utf-8').splitlines():
    o = json.loads(line)
    expected = list(keys[o['type']])
    path = o.get('path', '').encode('utf-8')
    if 'path_bytes' in o:
        expected[expected.index('path')] = 'path_bytes'
        path = base64.b64decode(o['path_bytes'], validate=True)
    assert list(o) == expected, line
    if o['type'] == 'summary':
        assert o['elapsed'] >= 0, line
    fields = [o['type'], path.hex() or '-']
    fields += [str(o.get(k, 0)) for k in ('line', 'column', 'end_line', 'offset', 'end_offset')]
    fields += [h(o.get('text', '')), h(o.get('lines', ''))]
    fields += [str(o.get(k, 0)) for k in ('files', 'bytes', 'matches')]
    print(' '.join(fields))
)";

std::string FromHex(const std::string& hex) {
  // The script prints a dash for an empty string, because an empty field would vanish between the
  // spaces and shift the later ones.
  if (hex == "-") return "";
  std::string bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  }
  return bytes;
}

}  // namespace

std::vector<JsonRow> ReadJsonRows(const std::string& out) {
  RunOptions options;
  options.stdin_data = out;
  RunResult read = Run({"/usr/bin/env", "python3", "-c", kReader}, options);
  std::vector<JsonRow> rows;
  // Rows printed before the bad line are dropped too, so a refused output gives an empty vector.
  if (read.status != 0) {
    ADD_FAILURE() << "the JSON reader refused it: " << read.err;
    return rows;
  }
  std::istringstream lines(read.out);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    JsonRow row;
    std::string path, text, row_lines;
    // Fields that an object's type lacks arrive as 0 or a dash: a "binary" row carries its path,
    // then five zeros, two dashes and three zeros.
    fields >> row.type >> path >> row.line >> row.column >> row.end_line >> row.offset >>
        row.end_offset >> text >> row_lines >> row.files >> row.bytes >> row.matches;
    row.path = FromHex(path);
    row.text = FromHex(text);
    row.lines = FromHex(row_lines);
    rows.push_back(row);
  }
  return rows;
}

}  // namespace kotosagu::testing
