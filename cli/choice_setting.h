// A setting that names one of a few choices, as KOTOSAGU_ENCODING and
// KOTOSAGU_PATHS do: a row of the table in cli/settings.h.
#ifndef KOTOSAGU_CLI_CHOICE_SETTING_H_
#define KOTOSAGU_CLI_CHOICE_SETTING_H_

#include <cstddef>
#include <optional>
#include <string>

#include "walk/ascii_case.h"

namespace kotosagu {

// One choice: the value it gives, the name a refusal lists it by, and the
// other spellings that give it too, all in lower case.
template <typename Value>
struct Choice {
  Value value;
  const char* name;
  const char* also[4] = {};  // null after the last
};

// The environment variable `variable` and its choices. The first choice is
// what the variable gives when it is not set or empty.
template <typename Value>
class ChoiceSetting {
 public:
  template <std::size_t N>
  constexpr ChoiceSetting(const char* variable, const Choice<Value> (&choices)[N])
      : variable_(variable), choices_(choices), count_(N) {}

  const char* variable() const { return variable_; }

  // The value for `setting`, the variable's value (null when it is not
  // set): the first choice's when it is not set or empty; else that of the
  // choice it spells, ASCII case ignored; nothing when it spells none.
  std::optional<Value> Read(const char* setting) const {
    if (setting == nullptr || *setting == '\0') return choices_[0].value;
    for (std::size_t i = 0; i < count_; ++i) {
      if (EqualsIgnoringAsciiCase(setting, choices_[i].name)) return choices_[i].value;
      for (const char* spelling : choices_[i].also) {
        if (spelling != nullptr && EqualsIgnoringAsciiCase(setting, spelling)) {
          return choices_[i].value;
        }
      }
    }
    return std::nullopt;
  }

  // What the variable must be, as its refusal says: the choices' names in
  // order, "a, b or c".
  std::string Names() const {
    std::string names = choices_[0].name;
    for (std::size_t i = 1; i < count_; ++i) {
      names += i + 1 < count_ ? ", " : " or ";
      names += choices_[i].name;
    }
    return names;
  }

 private:
  const char* variable_;
  const Choice<Value>* choices_;
  std::size_t count_;
};

}  // namespace kotosagu

#endif  // KOTOSAGU_CLI_CHOICE_SETTING_H_
