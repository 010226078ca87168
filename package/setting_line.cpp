/*
 * Cuts a line at its first '=' without copying; "home=" gives an empty value.
 */
#include "package/setting_line.h"

namespace tarvo {

SettingLine SplitSettingLine(std::string_view line) {
  const size_t equals = line.find('=');
  if (equals == std::string_view::npos) return {};
  return {line.substr(0, equals + 1), line.substr(equals + 1)};
}

}  // namespace tarvo
