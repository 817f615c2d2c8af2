/*
 * Folds the search string once, then derives both skippers and the two encoding limits from the
 * folded units.
 */
#include "text/feed/compiled_pattern.h"

#include "text/decode/cp932_unicode.h"
#include "text/own_characters.h"
#include "text/pattern.h"

namespace kotosagu {

namespace {

const unsigned char* Units(const std::string& bytes) {
  return reinterpret_cast<const unsigned char*>(bytes.data());
}

}  // namespace

// bytes_ must stay the first member declared, since every later initializer reads it. The two
// flags need different sources, so at most one is true; reading kCp932 sets neither.
CompiledPattern::CompiledPattern(std::string_view search_text, Encoding reading,
                                 SearchSource source, SkipMethod skip)
    : bytes_(CompilePattern(search_text)),
      cp932_skipper_(bytes_, skip),
      utf8_skipper_(
          reading == Encoding::kUtf8 || reading == Encoding::kAuto ? bytes_ : std::string_view(),
          skip, Cp932FromUnicodeTable()),
      unicode_only_(reading != Encoding::kCp932 && source == SearchSource::kConverted &&
                    HoldsOwnCharacter(Units(bytes_), bytes_.size())),
      cp932_only_(reading != Encoding::kCp932 && source == SearchSource::kRaw &&
                  HoldsOwnFormUnit(Units(bytes_), bytes_.size())) {}

}  // namespace kotosagu
