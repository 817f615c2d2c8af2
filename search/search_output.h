// Where a search's results go: the console for the program, a recording in
// tests.
#ifndef KOTOSAGU_SEARCH_SEARCH_OUTPUT_H_
#define KOTOSAGU_SEARCH_SEARCH_OUTPUT_H_

#include <string>

#include "text/stream_matcher.h"

namespace kotosagu {

class SearchOutput {
 public:
  virtual ~SearchOutput() = default;

  // A match ended on line `line_no` of the file at `path`; 0 when the file
  // had been judged binary before it. False when the output can take
  // nothing more: the search then ends.
  virtual bool OnMatch(const std::string& path, LineNumber line_no) = 0;
};

}  // namespace kotosagu

#endif  // KOTOSAGU_SEARCH_SEARCH_OUTPUT_H_
