// RegexObject with arbitrary short patterns and options on arbitrary short
// subjects: no crash, no hang, readers in range, replace defined, and the
// JIT and the interpreter agree whenever both run to the end.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "text/regex_object.h"

using namespace sonvela;
using namespace sonvela::text;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const unsigned options = data[0];
  const std::size_t pattern_size = data[1] % 48;
  if (size - 2 < pattern_size) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data + 2), size - 2);
  const Text pattern(rest.substr(0, pattern_size));
  const Text subject(rest.substr(pattern_size, 2048));
  const bool case_sensitive = options & 1, multiline = options & 2, global = options & 4,
             quote_marker = options & 8;

  RegexObject jit;
  RegexObject interpreter(RegexEngine::interpreter);
  const bool jit_ran =
      jit.create(pattern, subject, case_sensitive, multiline, global, quote_marker);
  const bool interpreter_ran =
      interpreter.create(pattern, subject, case_sensitive, multiline, global, quote_marker);
  if (jit.pattern_text() != interpreter.pattern_text()) std::abort();
  const int n = jit.match_count();
  if (!global && n > 1) std::abort();
  const int groups = jit.sub_match_count();
  for (int i = 0; i <= n + 1; ++i) {
    int position = 0;
    (void)jit.match_text(i, &position);
    if ((i < 1 || i > n) && position != -1) std::abort();
    for (int k = 0; k <= groups + 1; ++k) (void)jit.sub_match_text(i, k, &position);
  }
  const Text replaced = jit.replace("<$1|$&|$$|$9>");
  if (jit_ran && interpreter_ran) {
    if (interpreter.match_count() != n || interpreter.sub_match_count() != groups) std::abort();
    for (int i = 1; i <= n; ++i)
      if (interpreter.match_text(i) != jit.match_text(i)) std::abort();
    if (interpreter.replace("<$1|$&|$$|$9>") != replaced) std::abort();
  }
  return 0;
}
