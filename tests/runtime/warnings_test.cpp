// The operator's lines on standard error: each ends in LF, held while a terminal shows
// the run's screen and written at once afterwards, and under the journal each begins
// with its priority.
#include "runtime/warnings.h"

#include <gtest/gtest.h>

#include "support/doubles/console_doubles.h"

namespace kestrune {
namespace {

using test::RecordingOutput;

TEST(StandardErrorWarnings, LinesAreHeldUntilTheScreenIsDoneThenWrittenAtOnce) {
  RecordingOutput out;
  StandardErrorWarnings held(out, true);
  held.warn("kestrune: warning: one");
  held.note(Priority::Error, "kestrune: error: two");
  EXPECT_EQ(out.bytes(), "") << "held below the screen";
  held.write_held();
  EXPECT_EQ(out.take(), "kestrune: warning: one\nkestrune: error: two\n");
  held.note(Priority::Info, "kestrune: three");
  EXPECT_EQ(out.take(), "kestrune: three\n") << "once the screen is done, at once";

  StandardErrorWarnings direct(out, false);
  direct.warn("kestrune: warning: four");
  EXPECT_EQ(out.take(), "kestrune: warning: four\n");
}

TEST(StandardErrorWarnings, UnderTheJournalEachLineBeginsWithItsPriority) {
  RecordingOutput out;
  StandardErrorWarnings journal(out, false, true);
  journal.note(Priority::Error, "kestrune: error: a");
  journal.warn("kestrune: warning: b");
  journal.note(Priority::Info, "kestrune: c");
  EXPECT_EQ(out.bytes(), "<3>kestrune: error: a\n<4>kestrune: warning: b\n<6>kestrune: c\n");
}

}  // namespace
}  // namespace kestrune
