#include "text/regex_matching.h"

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <memory>

namespace sonvela::text {

namespace {

// Work one start position may cost: a base, and a few steps per unit of the
// subject. PCRE2 counts about one step per subject unit a lazy group scans,
// so a single field may be as long as the subject itself (a cover sent as a
// data: URL of megabytes), while a pattern that backtracks without end still
// stops after work proportional to the subject.
constexpr std::uint64_t kMatchLimitBase = 1'000'000;
constexpr std::uint64_t kMatchLimitPerUnit = 4;
// Whatever the limits allow, a run ends this long after it began: start
// positions are many, and the JIT's work is counted per start position only.
// The matches found before it stay.
constexpr std::chrono::milliseconds kRunDeadline{800};
// The window of start positions one match call may try: the first, the
// largest, and the call times that make it grow or shrink.
// It starts small, since a hostile subject may make each start scan to its
// end, and doubles while calls stay quick (each call also costs a scan for
// the pattern's required characters, so many tiny windows would cost more).
constexpr std::size_t kStartWindowFirst = 256;
constexpr std::size_t kStartWindowMax = std::size_t{1} << 20;
constexpr std::chrono::milliseconds kQuickCall{5};
constexpr std::chrono::milliseconds kSlowCall{50};
// Interpreter only: nesting of backtracking points and the memory it may take.
constexpr std::uint32_t kDepthLimit = 100'000;
constexpr std::uint32_t kHeapLimitKib = 64 * 1024;
// Interpreter only: steps for the whole run, all start positions together.
// The match limit counts per start position, so a subject with thousands of
// starts that each scan to its end would otherwise take quadratic time.
constexpr std::uint64_t kStepBudgetBase = 1'000'000;
constexpr std::uint64_t kStepBudgetPerUnit = 10;
// The interpreter looks at the clock once per this many steps.
constexpr std::uint64_t kStepsPerClockCheck = 1 << 16;
// JIT stack for matches that overflow the default one: starts small, grows
// on demand up to this size.
constexpr std::size_t kJitStackStart = 32 * 1024;
constexpr std::size_t kJitStackMax = 1024 * 1024;

struct CodeFree {
  void operator()(pcre2_code* p) const { pcre2_code_free(p); }
};
struct CompileContextFree {
  void operator()(pcre2_compile_context* p) const { pcre2_compile_context_free(p); }
};
struct MatchContextFree {
  void operator()(pcre2_match_context* p) const { pcre2_match_context_free(p); }
};
struct MatchDataFree {
  void operator()(pcre2_match_data* p) const { pcre2_match_data_free(p); }
};
struct JitStackFree {
  void operator()(pcre2_jit_stack* p) const { pcre2_jit_stack_free(p); }
};
using Code = std::unique_ptr<pcre2_code, CodeFree>;

// A final backslash escapes nothing, an error in ECMAScript; PCRE2 would take
// it as a literal once unknown escapes are literals.
bool ends_in_lone_backslash(std::u16string_view pattern) {
  std::size_t n = 0;
  while (n < pattern.size() && pattern[pattern.size() - 1 - n] == u'\\') ++n;
  return n % 2 == 1;
}

// ECMAScript-style dialect on PCRE2:
//  - UTF mode, so letter case is folded by Unicode rules as the script
//    engines did (Greek and Cyrillic included), not only below U+0100;
//  - \uHHHH and \xHH as in ECMAScript (ALT_BSUX; without their digits they
//    stand for "u" and "x"), and an unknown escape such as \y for the letter;
//  - a back-reference to a group that took no part matches the empty text;
//  - [] matches nothing and [^] any character;
//  - $ without multiline only at the very end, not before a final line feed;
//  - line feed alone is the newline: "." matches everything else (CR too),
//    and multiline ^ and $ stop at line feeds only;
//  - \C (a single code unit inside a character) is refused.
Code compile(std::u16string_view pattern, const RegexSettings& settings, bool step_callouts) {
  if (ends_in_lone_backslash(pattern)) return nullptr;
  std::unique_ptr<pcre2_compile_context, CompileContextFree> context(
      pcre2_compile_context_create(nullptr));
  if (!context) return nullptr;
  pcre2_set_newline(context.get(), PCRE2_NEWLINE_LF);
  pcre2_set_compile_extra_options(context.get(), PCRE2_EXTRA_BAD_ESCAPE_IS_LITERAL);
  std::uint32_t options = PCRE2_UTF | PCRE2_ALT_BSUX | PCRE2_MATCH_UNSET_BACKREF |
                          PCRE2_ALLOW_EMPTY_CLASS | PCRE2_DOLLAR_ENDONLY | PCRE2_NEVER_BACKSLASH_C |
                          PCRE2_USE_OFFSET_LIMIT;
  if (settings.ignore_case) options |= PCRE2_CASELESS;
  if (settings.multiline) options |= PCRE2_MULTILINE;
  // The interpreter counts its steps through a callout before every item.
  if (step_callouts) options |= PCRE2_AUTO_CALLOUT;
  int error = 0;
  PCRE2_SIZE error_offset = 0;
  return Code(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), options,
                            &error, &error_offset, context.get()));
}

// True when the JIT took the pattern (a pattern may refuse it with (*NO_JIT)).
// Patterns with back-references stay with the interpreter: the JIT fails a
// repeated reference to a group that has not matched yet, as in (\1+), where
// ECMAScript (and the interpreter) match the empty text.
bool jit_compile(pcre2_code* code) {
  std::uint32_t highest_reference = 0;
  if (pcre2_pattern_info(code, PCRE2_INFO_BACKREFMAX, &highest_reference) != 0 ||
      highest_reference > 0)
    return false;
  if (pcre2_jit_compile(code, PCRE2_JIT_COMPLETE) != 0) return false;
  std::size_t jit_size = 0;
  return pcre2_pattern_info(code, PCRE2_INFO_JITSIZE, &jit_size) == 0 && jit_size > 0;
}

struct StepBudget {
  std::uint64_t used = 0;
  std::uint64_t limit = 0;
  std::chrono::steady_clock::time_point deadline;
};

int count_step(pcre2_callout_block*, void* data) {
  auto* budget = static_cast<StepBudget*>(data);
  // A negative result ends the whole match call with that error.
  if (++budget->used > budget->limit) return PCRE2_ERROR_MATCHLIMIT;
  if (budget->used % kStepsPerClockCheck == 0 &&
      std::chrono::steady_clock::now() > budget->deadline)
    return PCRE2_ERROR_MATCHLIMIT;
  return 0;
}

std::uint32_t match_limit_for(std::size_t subject_units) {
  const std::uint64_t limit = kMatchLimitBase + kMatchLimitPerUnit * subject_units;
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(limit, UINT32_MAX));
}

bool is_high_surrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool is_low_surrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

}  // namespace

RegexOutcome find_regex_matches(std::u16string_view pattern, std::u16string_view subject,
                                const RegexSettings& settings, RegexMatches& matches) {
  matches = RegexMatches();
  const bool want_jit = settings.engine == RegexEngine::automatic;
  Code code = compile(pattern, settings, !want_jit);
  if (!code) return RegexOutcome::invalid_pattern;
  const bool jit = want_jit && jit_compile(code.get());
  // Without the JIT, compile again with the step callouts.
  if (want_jit && !jit) {
    code = compile(pattern, settings, true);
    if (!code) return RegexOutcome::invalid_pattern;
  }

  std::uint32_t group_count = 0;
  pcre2_pattern_info(code.get(), PCRE2_INFO_CAPTURECOUNT, &group_count);
  matches = RegexMatches(group_count);

  std::unique_ptr<pcre2_match_context, MatchContextFree> context(
      pcre2_match_context_create(nullptr));
  std::unique_ptr<pcre2_match_data, MatchDataFree> data(
      pcre2_match_data_create_from_pattern(code.get(), nullptr));
  if (!context || !data) return RegexOutcome::stopped;
  pcre2_set_match_limit(context.get(), match_limit_for(subject.size()));
  pcre2_set_depth_limit(context.get(), kDepthLimit);
  pcre2_set_heap_limit(context.get(), kHeapLimitKib);
  // The JIT starts on its small default stack and gets a larger one only
  // when a match needs it.
  std::unique_ptr<pcre2_jit_stack, JitStackFree> jit_stack;
  const auto deadline = std::chrono::steady_clock::now() + kRunDeadline;
  StepBudget budget{0, kStepBudgetBase + kStepBudgetPerUnit * subject.size(), deadline};
  if (!jit) pcre2_set_callout(context.get(), count_step, &budget);

  const auto* units = reinterpret_cast<PCRE2_SPTR>(subject.data());
  const std::size_t length = subject.size();
  const std::size_t stride = 2 * (std::size_t{group_count} + 1);
  // The first call checks the whole subject once; later calls skip the
  // check, which would otherwise rescan the rest of the subject every time.
  std::uint32_t options = 0;
  std::size_t position = 0;
  std::vector<std::size_t> out(stride);
  // Each call may start matches only within a window of start positions, so
  // the deadline is looked at between windows even where no match is found
  // (one call would otherwise try every start to the subject's end). The
  // window grows while calls are quick and shrinks when one is slow.
  std::size_t window = kStartWindowFirst;
  // Steps past `at` to the next start, never inside a surrogate pair.
  const auto start_at = [&](std::size_t at) {
    if (at < length && is_low_surrogate(subject[at]) && is_high_surrogate(subject[at - 1])) ++at;
    return at;
  };
  while (position <= length) {
    const std::size_t last_start = std::min(length, position + window);
    pcre2_set_offset_limit(context.get(), last_start);
    const auto call_began = std::chrono::steady_clock::now();
    int rc = pcre2_match(code.get(), units, length, position, options, data.get(), context.get());
    if (rc == PCRE2_ERROR_JIT_STACKLIMIT && jit && !jit_stack) {
      jit_stack.reset(pcre2_jit_stack_create(kJitStackStart, kJitStackMax, nullptr));
      if (jit_stack) {
        pcre2_jit_stack_assign(context.get(), nullptr, jit_stack.get());
        rc = pcre2_match(code.get(), units, length, position, options, data.get(), context.get());
      }
    }
    // A limit ends the run; the matches found before it stay. (An invalid
    // subject fails the first call, before any match.)
    if (rc < 0 && rc != PCRE2_ERROR_NOMATCH) return RegexOutcome::stopped;
    options = PCRE2_NO_UTF_CHECK;
    const auto now = std::chrono::steady_clock::now();
    if (now - call_began < kQuickCall) window = std::min(window * 2, kStartWindowMax);
    if (now - call_began > kSlowCall) window = std::max<std::size_t>(window / 4, 1);
    if (rc == PCRE2_ERROR_NOMATCH) {
      if (last_start >= length) break;
      if (now > deadline) return RegexOutcome::stopped;
      position = start_at(last_start + 1);
      continue;
    }
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data.get());
    for (std::size_t i = 0; i < stride; i += 2) {
      const bool unset = ovector[i] == PCRE2_UNSET || ovector[i + 1] == PCRE2_UNSET;
      out[i] = unset ? RegexMatches::kUnset : ovector[i];
      out[i + 1] = unset ? RegexMatches::kUnset : ovector[i + 1];
    }
    matches.append(out.data());
    if (!settings.global) break;
    if (now > deadline) return RegexOutcome::stopped;
    // Go on at the match's end; after an empty match one unit further.
    std::size_t next = ovector[1];
    if (ovector[1] <= ovector[0]) next = ovector[0] + 1;
    if (next <= position) next = position + 1;
    position = start_at(next);
  }
  return RegexOutcome::completed;
}

}  // namespace sonvela::text
