// Code page 932 text and the wide (UTF-16) text of Windows, converted both
// ways. Windows only (code_page_win32.cc): the console, the chain of
// directories and the keyboard meet wide text there.
#ifndef KOTOSAGU_WALK_CODE_PAGE_H_
#define KOTOSAGU_WALK_CODE_PAGE_H_

#include <string>
#include <string_view>

namespace kotosagu {

// The code page 932 form of `wide`, without best-fit look-alikes: a
// character that has no form of its own becomes "?". When `lacks` is given,
// it is set to whether any did.
std::string ToCodePage(std::wstring_view wide, bool* lacks = nullptr);

// The wide form of the code page 932 text `text`.
std::wstring FromCodePage(std::string_view text);

}  // namespace kotosagu

#endif  // KOTOSAGU_WALK_CODE_PAGE_H_
