#include "text/compiled_pattern.h"

#include "text/pattern.h"

namespace kotosagu {

CompiledPattern::CompiledPattern(std::string_view search_text, SkipMethod skip)
    : bytes_(CompilePattern(search_text)), skipper_(bytes_, skip) {}

}  // namespace kotosagu
