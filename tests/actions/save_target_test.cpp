#include "actions/save_target.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <vector>

using namespace sonvela::actions;
namespace fs = std::filesystem;

TEST(SaveTarget, ReplacingIsAskedOnceAndNoReturnsToTheSaveBox) {
  const fs::path dir = fs::temp_directory_path() / ("sonvela-save-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::ofstream(dir / "old.mp3") << "old";

  struct Case {
    std::vector<fs::path> picks;  // what the person picks in the save box, in turn; empty: cancel
    std::vector<bool> answers;    // answers to the replace question, in turn
    std::optional<SaveTarget> result;
    int boxes;
    int questions;
  };
  const Case cases[] = {
      {{dir / "new.mp3"}, {}, SaveTarget{dir / "new.mp3", false}, 1, 0},
      {{dir / "old.mp3"}, {true}, SaveTarget{dir / "old.mp3", true}, 1, 1},
      {{dir / "old.mp3", dir / "other.mp3"}, {false}, SaveTarget{dir / "other.mp3", false}, 2, 1},
      {{dir / "old.mp3", {}}, {false}, std::nullopt, 2, 1},
      {{{}}, {}, std::nullopt, 1, 0},
  };
  for (const Case& c : cases) {
    int boxes = 0;
    int questions = 0;
    std::vector<fs::path> starts;
    const auto got = choose_save_target(
        dir / "proposed.mp3",
        [&](const fs::path& start) -> std::optional<fs::path> {
          starts.push_back(start);
          const fs::path pick = c.picks.at(boxes++);
          if (pick.empty()) return std::nullopt;
          return pick;
        },
        [&](const fs::path& existing) {
          EXPECT_EQ(existing, dir / "old.mp3");
          return c.answers.at(questions++);
        });
    EXPECT_EQ(boxes, c.boxes);
    EXPECT_EQ(questions, c.questions);
    ASSERT_EQ(got.has_value(), c.result.has_value());
    if (got) {
      EXPECT_EQ(got->path, c.result->path);
      EXPECT_EQ(got->replace_existing, c.result->replace_existing);
    }
    // After "No" the save box opens again where the person was.
    if (boxes > 1) {
      EXPECT_EQ(starts[1], dir / "old.mp3");
    }
  }
  std::ifstream in(dir / "old.mp3");
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()),
            "old");
  EXPECT_EQ(replace_question(dir / "old.mp3"),
            "old.mp3 already exists.\nDo you want to replace it?");
  fs::remove_all(dir);
}
