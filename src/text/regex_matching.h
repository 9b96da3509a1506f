#pragma once
// Running one ECMAScript-style regular expression over one UTF-16 subject on
// PCRE2 (16-bit library) and collecting every match left to right, with the
// offsets of the whole match and of each capturing group.
//
// The dialect is that of the scripting regular-expression object the system
// was written for: lazy quantifiers, classes, anchors, lookahead and
// back-references as ECMAScript has them, "." matching anything but a line
// feed, ^ and $ at line feeds only in multiline mode.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace sonvela::text {

// Which PCRE2 matcher runs an expression. `automatic` uses the JIT where the
// platform has one and the pattern has no back-references, the interpreter
// otherwise; `interpreter` pins the interpreter (tests and benchmarks compare
// the two).
enum class RegexEngine { automatic, interpreter };

struct RegexSettings {
  bool ignore_case = true;
  bool multiline = true;
  bool global = true;
  RegexEngine engine = RegexEngine::automatic;
};

// Every match of one run. Offsets are UTF-16 code units into the subject.
class RegexMatches {
 public:
  static constexpr std::size_t kUnset = SIZE_MAX;  // a group that took no part

  RegexMatches() = default;
  explicit RegexMatches(std::size_t group_count) : group_count_(group_count) {}

  std::size_t group_count() const { return group_count_; }
  std::size_t size() const { return spans_.size() / stride(); }

  // Start and end of `group` (0: the whole match) of match `match` (0-based);
  // kUnset for both when the group took no part.
  std::size_t start(std::size_t match, std::size_t group) const {
    return spans_[match * stride() + 2 * group];
  }
  std::size_t end(std::size_t match, std::size_t group) const {
    return spans_[match * stride() + 2 * group + 1];
  }

  void append(const std::size_t* pairs) { spans_.insert(spans_.end(), pairs, pairs + stride()); }
  void clear() { spans_.clear(); }

 private:
  std::size_t stride() const { return 2 * (group_count_ + 1); }
  std::size_t group_count_ = 0;
  std::vector<std::size_t> spans_;
};

enum class RegexOutcome {
  completed,        // the run went through the subject (it may have found nothing)
  invalid_pattern,  // the pattern does not compile
  stopped,          // a match, depth, heap, step or time limit ended the run (the
                    // matches found before it stay), or the subject is not valid
                    // UTF-16 (text converted from GBK always is)
};

// Compiles `pattern` and collects its matches in `subject` into `matches`
// (every non-overlapping match with `global`, at most the first without).
// After an empty match the next attempt starts one unit further on, as
// ECMAScript's global matching does. An invalid pattern leaves `matches`
// empty; a stopped run keeps the matches found before the limit.
//
// A hostile subject cannot hang the caller: each start position has a match
// limit proportional to the subject's length (so one very long field still
// matches), the interpreter also a depth and heap limit and a step budget
// for the whole run, and every run ends 0.8 s after it began (each match
// call tries only a window of start positions, so the clock is read often).
RegexOutcome find_regex_matches(std::u16string_view pattern, std::u16string_view subject,
                                const RegexSettings& settings, RegexMatches& matches);

}  // namespace sonvela::text
