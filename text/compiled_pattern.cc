/*
 * Folds the search text once, then derives from those bytes what the scans share.
 */
#include "text/compiled_pattern.h"

#include "text/own_characters.h"
#include "text/pattern.h"

namespace kotosagu {

// Members are made in the order of their declaration, so bytes_ must stay ahead of the skippers,
// which are built from it.
CompiledPattern::CompiledPattern(std::string_view search_text, SkipMethod skip, Encoding reading)
    : bytes_(CompilePattern(search_text)),
      skipper_(bytes_, skip),
      reading_(reading),
      utf8_skipper_(reading == Encoding::kUtf8 || reading == Encoding::kAuto ? bytes_
                                                                             : std::string_view()),
      holds_own_character_(reading != Encoding::kCp932 &&
                           HoldsOwnCharacter(reinterpret_cast<const unsigned char*>(bytes_.data()),
                                             bytes_.size())) {}

}  // namespace kotosagu
