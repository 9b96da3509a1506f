#pragma once
// What the search reads and changes in the window. The worker runs on its own
// thread; an implementation must complete each call on the user-interface
// thread before it returns, so every change is done before the worker's next
// step.

#include <array>
#include <span>
#include <string>

#include "search/platform_code.h"
#include "text/text.h"

namespace sonvela::search {

// Title, author, lyrics, media URL and cover-picture URL of one result.
using ResultFields = std::array<Text, 5>;

class SearchControls {
 public:
  virtual ~SearchControls() = default;

  virtual Text keyword_text() = 0;
  virtual bool is_platform_checked(Platform platform) = 0;
  virtual void set_keyword_enabled(bool enabled) = 0;
  virtual void set_search_enabled(bool enabled) = 0;
  virtual void set_load_enabled(bool enabled) = 0;
  virtual bool is_load_enabled() = 0;

  // Notes which control has the keyboard focus, before the inputs are
  // locked (locking moves the focus on, to a platform button perhaps), and
  // gives it back once they are unlocked: to the keyword box when the noted
  // control cannot take it. A window without focus does nothing.
  virtual void save_focus() {}
  virtual void restore_focus() {}

  virtual void delete_all_rows() = 0;
  // Appends an empty row and returns its 0-based index.
  virtual int append_row() = 0;
  virtual void set_cell(int row, int column, const Text& text) = 0;

  // Appends result rows in order, each with its 1-based number in column 0
  // and its five fields in columns 1 to 5: the same as append_row and six
  // set_cell calls a row, which is what this default does. A window
  // overrides it to write them in one visit to its thread, so a page costs
  // one hand-over and one repaint instead of seventy hand-overs and ten
  // repaints, and no one sees a half-written row.
  virtual void append_result_rows(std::span<const ResultFields> rows) {
    for (const ResultFields& fields : rows) {
      const int r = append_row();
      set_cell(r, 0, Text(std::to_string(r + 1)));
      for (int k = 1; k <= 5; ++k) set_cell(r, k, fields[static_cast<std::size_t>(k - 1)]);
    }
  }

  // A modal box owned by the window; result 0 for OK, 1 for Cancel.
  virtual int message_box(const Text& text, int style) = 0;
};

}  // namespace sonvela::search
