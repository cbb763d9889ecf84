/*
 * Compiles window label globs and matches them against whole labels: a star takes any run of
 * characters, also an empty or a slash-holding one, and a question mark takes exactly one
 * character. Syntax beyond these two is refused at compile time.
 */
#include <gtest/gtest.h>

#include "host/acl/label_glob.h"

namespace {

using host::acl::LabelGlob;

struct GlobCase {
  const char* glob;
  const char* label;
  bool matches;
};

class LabelGlobMatch : public testing::TestWithParam<GlobCase> {};

TEST_P(LabelGlobMatch, MatchesTheWholeLabel) {
  const GlobCase& c = GetParam();
  auto glob = LabelGlob::compile(c.glob);
  ASSERT_TRUE(glob) << glob.error().message;
  EXPECT_EQ(glob->matches(c.label), c.matches) << c.glob << " vs " << c.label;
}

// The question mark counts characters, not bytes: the two bytes C3 9F are one letter. That literal
// is split because the c would otherwise be read as another hex digit. In the last row the star
// has to take a-x, not stop at the first -x.
INSTANTIATE_TEST_SUITE_P(
    Labels, LabelGlobMatch,
    testing::Values(GlobCase{"main", "main", true}, GlobCase{"main", "Main", false},
                    GlobCase{"main", "main2", false}, GlobCase{"main", "", false},
                    GlobCase{"morva-battle-*", "morva-battle-", true},
                    GlobCase{"morva-battle-*", "morva-battle-x/y", true},
                    GlobCase{"morva-battle-*", "morva-battle-42", true},
                    GlobCase{"morva-battle-*", "morva-battle", false},
                    GlobCase{"morva-battle-*", "Morva-battle-1", false},
                    GlobCase{"morva-battle-*", "morva-game", false},
                    GlobCase{"private-*", "private-1", true},
                    GlobCase{"private-*", "xprivate-1", false},
                    GlobCase{"*", "", true}, GlobCase{"a?c", "abc", true},
                    GlobCase{"a?c", "ac", false}, GlobCase{"a?c", "a\xc3\x9f" "c", true},
                    GlobCase{"a*b*c", "axxbyyc", true}, GlobCase{"a*b*c", "axxbyy", false},
                    GlobCase{"*-x", "a-x-x", true}));

// Even a lone bracket is an error, so it is not matched literally.
TEST(LabelGlob, RefusesUnsupportedSyntax) {
  for (const char* glob : {"[ab]", "main[", "a]", "a\\*"}) {
    EXPECT_FALSE(LabelGlob::compile(glob)) << glob;
  }
}

}  // namespace
