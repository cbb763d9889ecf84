/*
 * Checks, table by table, how locale values decide three things: whether a tag is Persian, which
 * window title is shown and which language code the page starts with. The title and the boot
 * language read the same four values but follow different rules, so a change to one must not be
 * carried over to the other unchecked.
 */
#include "locale_rules.h"

#include <gtest/gtest.h>

namespace shell {
namespace {

using Opt = std::optional<std::string>;
const Opt none = std::nullopt;

// Blanks are trimmed, including the Unicode em space, case is ignored and the tag is cut at "-",
// "_", "." or "@". What remains must match as a whole, so "fas" passes while "fas1" and "farsi" do
// not. The em space literal is split because "fa" would otherwise be read as more hex digits.
TEST(PersianLocale, Table) {
  const std::pair<std::string, bool> cases[] = {
      {"fa", true},         {"FA", true},        {" fa-IR ", true}, {"pes_IR.UTF-8", true},
      {"prs@latin", true},  {"fas", true},       {"per", true},     {"Fa_IR", true},
      {"fas1", false},      {"farsi", false},    {"", false},       {"f", false},
      {"en_US", false},     {"  ", false},       {"\xE2\x80\x83" "fa", true},
  };
  for (const auto& [tag, persian] : cases) EXPECT_EQ(is_persian_locale(tag), persian) << tag;
}

// The first value is a colon-separated list whose empty entries are skipped: " : fa_IR" gives
// Persian, while ":::" falls through to the other values. It loses its say when the locale is C or
// POSIX. Among the others, an empty or blank value counts as unset.
TEST(WindowTitle, FollowsTheLocaleVariables) {
  struct Case {
    LocaleEnv env;
    std::string_view title;
  };
  const Case cases[] = {
      {{none, none, none, none}, kEnglishTitle},
      {{Opt("fa"), Opt("C"), none, none}, kEnglishTitle},
      {{none, Opt(""), none, Opt("fa_IR.UTF-8")}, kPersianTitle},
      {{Opt(":fa"), none, none, Opt("en_US.UTF-8")}, kPersianTitle},
      {{Opt(":::"), none, none, Opt("de_DE")}, kEnglishTitle},
      {{Opt("fa"), none, none, Opt("POSIX")}, kEnglishTitle},
      {{Opt("fa"), none, none, Opt("C.UTF-8")}, kEnglishTitle},
      {{Opt("fa"), none, Opt("  "), Opt("en_US")}, kPersianTitle},
      {{Opt("en"), none, none, Opt("fa_IR")}, kEnglishTitle},
      {{Opt(" : fa_IR"), none, none, Opt("de")}, kPersianTitle},
      {{none, none, Opt("fa_IR"), Opt("en_US")}, kPersianTitle},
      {{none, Opt(" fa "), none, none}, kPersianTitle},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(window_title_for_locale(c.env), c.title)
        << c.env.language.value_or("-") << " " << c.env.lc_all.value_or("-") << " "
        << c.env.lc_messages.value_or("-") << " " << c.env.lang.value_or("-");
  }
}

// Here C and POSIX are passed over, so "C.UTF-8" followed by "fa_IR.UTF-8" gives "fa". The first
// value alone yields nothing, and blanks are not trimmed, so " fa_IR" gives an empty result.
TEST(BootLanguage, TwoBytesOfTheFirstQualifyingVariable) {
  struct Case {
    LocaleEnv env;
    std::string lang;
  };
  const Case cases[] = {
      {{none, Opt("C.UTF-8"), none, Opt("fa_IR.UTF-8")}, "fa"},
      {{none, none, none, Opt("pt-BR")}, "pt"},
      {{none, none, none, Opt("FA_IR")}, "fa"},
      {{none, none, none, Opt("POSIX")}, ""},
      {{none, none, none, Opt(" fa_IR")}, ""},
      {{Opt("de"), none, none, none}, ""},
      {{none, none, Opt("sr@latin"), Opt("en_US")}, "sr"},
      {{none, Opt(""), Opt("en.UTF-8"), Opt("fa")}, "en"},
      {{none, none, none, Opt("\xC3\x89" "_X")}, "\xC3\xA9"},  // one letter of two bytes
  };
  for (const auto& c : cases) EXPECT_EQ(boot_language(c.env), c.lang) << c.env.lang.value_or("-");
}

}  // namespace
}  // namespace shell
