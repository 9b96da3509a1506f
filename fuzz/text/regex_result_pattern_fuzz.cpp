// RegexObject with the search's result pattern on arbitrary subjects. Every
// reader stays in range, each match or group lies at its reported byte offset
// in the subject (as it reads back through the code page), and the JIT and
// the interpreter find the same matches whenever both run to the end.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "text/ascii_fast_conversion.h"
#include "text/regex_object.h"

using namespace sonvela;
using namespace sonvela::text;

namespace {

const char* const kResultPattern =
    R"j(title":"(.*?)","author":"(.*?)","lrc":"(.*?)","url":"(.*?)","pic":"(.*?)"})j";

void check_span(const Text& subject, const Text& found, int position) {
  if (position < 0) {
    if (!found.empty()) std::abort();
    return;
  }
  if (subject.view().substr(static_cast<std::size_t>(position), found.size()) != found.view())
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 64 * 1024) return 0;
  const Text subject(std::string_view(reinterpret_cast<const char*>(data), size));
  const Text read_back = fast_wide_to_ansi(fast_ansi_to_wide(subject.view()));
  RegexObject jit;
  RegexObject interpreter(RegexEngine::interpreter);
  const bool jit_ran = jit.create(kResultPattern, subject);
  const bool interpreter_ran = interpreter.create(kResultPattern, subject);
  const int n = jit.match_count();
  if (n > 0 && jit.sub_match_count() != 5) std::abort();
  for (int i = 0; i <= n + 1; ++i) {
    int position = 0;
    const Text whole = jit.match_text(i, &position);
    check_span(read_back, whole, position);
    if ((i < 1 || i > n) && (position != -1 || !whole.empty())) std::abort();
    for (int k = 0; k <= 6; ++k) {
      const Text group = jit.sub_match_text(i, k, &position);
      check_span(read_back, group, position);
      if (jit_ran && interpreter_ran && group != interpreter.sub_match_text(i, k)) std::abort();
    }
  }
  if (jit_ran && interpreter_ran && interpreter.match_count() != n) std::abort();
  // A run that a limit stopped keeps the matches found before it: the first
  // ones of a run that went through.
  const RegexObject* stopped =
      jit_ran ? (interpreter_ran ? nullptr : &interpreter) : (interpreter_ran ? &jit : nullptr);
  const RegexObject* whole_run = stopped == &jit ? &interpreter : &jit;
  if (stopped != nullptr) {
    if (stopped->match_count() > whole_run->match_count()) std::abort();
    for (int i = 1; i <= stopped->match_count(); ++i)
      if (stopped->match_text(i) != whole_run->match_text(i)) std::abort();
  }
  return 0;
}
