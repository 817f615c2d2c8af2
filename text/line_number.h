// The line number that the matcher counts and every match reports.
#ifndef KOTOSAGU_TEXT_LINE_NUMBER_H_
#define KOTOSAGU_TEXT_LINE_NUMBER_H_

#include <cstdint>

namespace kotosagu {

// 1 at the start of a file, 0 once the file has been judged binary (and from
// then on).
using LineNumber = std::int64_t;

}  // namespace kotosagu

#endif  // KOTOSAGU_TEXT_LINE_NUMBER_H_
