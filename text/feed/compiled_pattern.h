// The compiled pattern that a search makes once and every scan shares: the
// units CompilePattern (text/pattern.h) folds the search string into, with
// the skippers made for them and what they can match in each encoding.
// Nothing in it changes once it is made, so the scans of every thread may
// share one.
#ifndef KOTOSAGU_TEXT_FEED_COMPILED_PATTERN_H_
#define KOTOSAGU_TEXT_FEED_COMPILED_PATTERN_H_

#include <string>
#include <string_view>

#include "text/encoding.h"
#include "text/search_source.h"
#include "text/skip/cp932_skipper.h"
#include "text/skip/utf8_skipper.h"

namespace kotosagu {

class CompiledPattern {
 public:
  // Compiles `search_text` (Shift-JIS; CompilePattern), whose bytes come
  // from `source`, for a search that reads files in `reading`, and makes
  // the skippers for it, which pass over text as `skip` says (every method
  // gives the same results): the UTF-8 one only where files may be read as
  // UTF-8.
  explicit CompiledPattern(std::string_view search_text, Encoding reading = Encoding::kCp932,
                           SearchSource source = SearchSource::kRaw,
                           SkipMethod skip = SkipMethod::kBest);
  // The skipper reads the bytes where they are.
  CompiledPattern(const CompiledPattern&) = delete;
  CompiledPattern& operator=(const CompiledPattern&) = delete;

  // The fold units laid end to end, with a NUL after them.
  const std::string& bytes() const { return bytes_; }
  // The skipper through code page 932 text.
  const Cp932Skipper& cp932_skipper() const { return cp932_skipper_; }
  // The skipper through UTF-8 text in its own bytes, made where the files
  // may be UTF-8.
  const Utf8Skipper& utf8_skipper() const { return utf8_skipper_; }
  // Whether the pattern can match anything in text read in `encoding`, or
  // in a file whose encoding is not settled yet (kAuto), in the search it
  // was made for. Where that reads files in another encoding than code
  // page 932 alone: a pattern with a character that code page 932 cannot
  // write (text/own_characters.h) matches only Unicode text; one given as
  // code page 932 bytes with a unit of the bytes of such a character's
  // form, a pair that code page leaves unassigned, only code page 932 text.
  bool CanMatchIn(Encoding encoding) const {
    if (unicode_only_) return ReadsUnicode(encoding);
    if (cp932_only_) return encoding == Encoding::kCp932 || encoding == Encoding::kAuto;
    return true;
  }

 private:
  const std::string bytes_;
  const Cp932Skipper cp932_skipper_;
  const Utf8Skipper utf8_skipper_;
  const bool unicode_only_;
  const bool cp932_only_;
};

}  // namespace kotosagu

#endif  // KOTOSAGU_TEXT_FEED_COMPILED_PATTERN_H_
