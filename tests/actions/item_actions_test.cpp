#include "actions/item_actions.h"

#include <gtest/gtest.h>

#include <vector>

using namespace sonvela;
using namespace sonvela::actions;

namespace {

struct RecordingHost : ItemActionHost {
  Text link;
  bool clipboard_works = true;
  std::vector<std::string> events;
  Text selected_link() override { return link; }
  bool set_clipboard_text(const Text& t) override {
    events.push_back("clipboard [" + t.str() + "]");
    return clipboard_works;
  }
  int message_box(const Text& t, int style) override {
    events.push_back("box " + std::to_string(style) + " " + t.str());
    return 0;
  }
  void do_file_download(const std::u16string& wide) override {
    events.push_back("download " + std::string(wide.begin(), wide.end()));
  }
};

}  // namespace

TEST(CopyLink, ConfirmsWithOrWithoutSelectionAndClipboard) {
  for (const bool works : {true, false}) {
    RecordingHost host;
    host.clipboard_works = works;
    host.link = "http://127.0.0.1:8531/media/3";
    copy_selected_link(host);
    EXPECT_EQ(host.events, (std::vector<std::string>{"clipboard [http://127.0.0.1:8531/media/3]",
                                                     "box 64 Duplicated links to edits."}));
  }
  RecordingHost none;
  copy_selected_link(none);
  EXPECT_EQ(none.events,
            (std::vector<std::string>{"clipboard []", "box 64 Duplicated links to edits."}));
}

TEST(Download, EmptyLinkStartsNothingAndAsciiLinkSizes) {
  RecordingHost host;
  download_selected_link(host);
  EXPECT_TRUE(host.events.empty());
  host.link = "http://h/a.mp3";
  download_selected_link(host);
  EXPECT_EQ(host.events, std::vector<std::string>{"download http://h/a.mp3"});

  const Bytes wide = wide_link("http://h/a.mp3");  // k = 14
  ASSERT_EQ(wide.size(), 2u * (14 + 1));
  EXPECT_EQ(wide[28], 0);
  EXPECT_EQ(wide[29], 0);
  EXPECT_EQ(wide[0], 'h');
  EXPECT_TRUE(wide_link("").empty());
}
