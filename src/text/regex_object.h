#pragma once
// RegexObject: one call compiles a pattern and runs it over a subject text;
// further calls read the number of matches, the text of a match or of one of
// its groups, and the number of groups. The search worker uses it to pull
// the fields of every result out of the service's JSON answer.
//
// The subject and pattern are converted from the ANSI code page (GBK) to
// UTF-16 and matched there (see regex_matching.h for the dialect), so every
// returned text comes back through the ANSI code page: a character it cannot
// hold comes back as its best-fit or default character. All indices are
// 1-based. Nothing throws: failures give false, 0 or the empty Text.
//
// An object belongs to one thread at a time; copies are independent (a copy
// holds its own subject and matches).

#include <string>

#include "text/regex_matching.h"
#include "text/text.h"

namespace sonvela::text {

class RegexObject {
 public:
  RegexObject() = default;
  explicit RegexObject(RegexEngine engine) : engine_(engine) {}

  // Compiles `pattern` and matches it against `text`, replacing whatever an
  // earlier call left. Letter case is ignored unless `case_sensitive`; with
  // `multiline` ^ and $ also match at line feeds; with `global` every
  // non-overlapping match is collected from left to right, otherwise at most
  // the first. With `quote_marker`, each "#引号" in the pattern stands for a
  // double quote. True when the run went through: false for a pattern that
  // does not compile (no matches) and for a subject on which a matching
  // limit stopped the run (the matches found before the limit can be read).
  bool create(const Text& pattern, const Text& text, bool case_sensitive = false,
              bool multiline = true, bool global = true, bool quote_marker = false);

  // The pattern the last `create` set (after the marker replacement), also
  // when it did not compile; empty before any `create`.
  Text pattern_text() const;

  // The subject of the last `create` with its matches replaced by
  // `replacement` ($1..$9, $& and $$ expand; see regex_replacement.h). Empty
  // before any `create` and when the last one returned false.
  Text replace(const Text& replacement = {}) const;

  int match_count() const;

  // The text of match `match_index`; empty when there is no such match. When
  // `position` is given it receives the 0-based byte offset of the match in
  // the subject Text, or -1 when there is no such match.
  Text match_text(int match_index, int* position = nullptr) const;

  // The text of group `sub_index` of match `match_index`; empty when either
  // does not exist or the group took no part in the match. `position` as for
  // match_text (-1 also for a group that took no part).
  Text sub_match_text(int match_index, int sub_index, int* position = nullptr) const;

  // The number of groups of the first match; 0 when there is no match.
  int sub_match_count() const;

 private:
  Text span_text(int match_index, int group, int* position) const;

  RegexEngine engine_ = RegexEngine::automatic;
  bool has_pattern_ = false;  // a create has set a pattern
  bool has_matches_ = false;  // the last create compiled its pattern: the matches can be read
  bool completed_ = false;    // ... and went through the whole subject
  std::u16string pattern_;
  std::u16string subject_;
  RegexMatches matches_;
};

}  // namespace sonvela::text
