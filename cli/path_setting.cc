/*
 * Folds a copy of the setting to lower case, then matches whole words.
 */
#include "cli/path_setting.h"

#include <string>

namespace kotosagu {

const char kPathValues[] = "dos or host";

std::optional<PathForm> PathFormFromSetting(const char* setting) {
  // Must come before the copy: building a std::string from null is undefined.
  if (setting == nullptr) return PathForm::kDos;
  std::string name(setting);
  for (char& c : name) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (name.empty() || name == "dos") return PathForm::kDos;
  if (name == "host") return PathForm::kHost;
  return std::nullopt;
}

}  // namespace kotosagu
