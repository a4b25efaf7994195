/*
 * Answers true just for the exact codeset name "UTF-8"; null or "utf8" gives false.
 */
#include "terminal/terminal_locale.h"

#include <string_view>

namespace kestrune {

bool terminal_speaks_utf8(const SystemCalls& calls) {
  const char* codeset = calls.locale_codeset();
  return codeset != nullptr && std::string_view(codeset) == "UTF-8";
}

}  // namespace kestrune
