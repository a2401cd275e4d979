// A name from a restored record, taken as the profile editor would have taken it.
#include <gtest/gtest.h>

#include <string>

#include "profile/PlayerName.h"

namespace {

using kel::CleanPlayerName;
using kel::kPlayerNameLimit;

std::string Times(int n, const std::string& s) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

TEST(PlayerName, CleanPlayerNameDropsControlsAndCutsToTheEditorsLength) {
  // The expected strings below spell out 16, so a changed limit stops the test here instead of
  // failing row after row.
  ASSERT_EQ(kPlayerNameLimit, 16);
  // Built from a count and a character because a string made from the literal "\0" would end at
  // the NUL and be empty.
  const std::string nul(1, '\0');
  const std::string rlo = "\u202e", rli = "\u2067", rlm = "\u200f", bom = "\ufeff", nel = "\u0085";
  struct Case {
    const char* what;
    std::string name, clean;
  };
  // The limit counts characters left after dropping, not bytes. Fifteen a's and a two-byte letter
  // are 17 bytes but 16 characters, so the letter stays and "zz" goes; 100 leading newlines use up
  // none of the 16. Only the ESC byte of a terminal sequence is dropped, so "[31m" remains as
  // plain text.
  const Case cases[] = {
      {"a plain name", "Mira", "Mira"},
      {"spaces and letters of other scripts", "Ananya Rao \u0905\u0928", "Ananya Rao \u0905\u0928"},
      {"the editor's full length", Times(16, "m"), Times(16, "m")},
      {"100 KB", Times(100 * 1024, "m"), Times(16, "m")},
      {"a NUL byte inside", "Mi" + nul + "ra", "Mira"},
      {"a newline and a tab", "Mi\nra\tX\r\n", "MiraX"},
      {"BEL and ESC", "\aMi\x1b[31mra", "Mi[31mra"},
      {"DEL and a C1 control", "Mi\x7fra" + nel, "Mira"},
      {"a right-to-left override", "Mira" + rlo + "gnp.exe", "Miragnp.exe"},
      {"an isolate, a mark and a BOM", rli + "Mi" + rlm + "ra" + bom, "Mira"},
      {"line and paragraph separators", "Mi\u2028ra\u2029", "Mira"},
      {"two-byte letters, cut whole", Times(20, "\u00e9"), Times(16, "\u00e9")},
      {"three-byte letters, cut whole", Times(20, "\u0905"), Times(16, "\u0905")},
      {"four-byte characters, cut whole", Times(20, "\U0001F600"), Times(16, "\U0001F600")},
      {"a two-byte letter as the sixteenth", Times(15, "a") + "\u00e9" + "zz", Times(15, "a") + "\u00e9"},
      {"a two-byte letter as the seventeenth", Times(16, "a") + "\u00e9", Times(16, "a")},
      {"controls count for nothing", Times(100, "\n") + Times(16, "b") + "c", Times(16, "b")},
      {"broken UTF-8: a stray byte", "Mi\xffra", "Mira"},
      {"broken UTF-8: a cut-off sequence at the end", "Mira\xe2\x82", "Mira"},
      {"broken UTF-8: an overlong slash", "Mi\xc0\xafra", "Mira"},
      {"broken UTF-8: a surrogate", "Mi\xed\xa0\x80ra", "Mira"},
      {"nothing but controls", nul + "\n\a\x1b" + rlo + rlm + nel, ""},
      {"empty", "", ""},
  };
  // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, and c.what names the
  // row that failed.
  for (const Case& c : cases) EXPECT_EQ(CleanPlayerName(c.name), c.clean) << c.what;
}

}  // namespace
