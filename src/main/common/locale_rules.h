// What the locale variables decide: the window title and the boot language.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace shell {

inline constexpr std::string_view kEnglishTitle = "Mirror Market";
inline constexpr std::string_view kPersianTitle = "\xD8\xA8\xD8\xA7\xD8\xB2\xD8\xA7\xD8\xB1 \xD8\xA2\xDB\x8C\xD9\x86\xD9\x87";

// The locale variables as read: absent when unset or not valid UTF-8.
struct LocaleEnv {
  std::optional<std::string> language;     // LANGUAGE
  std::optional<std::string> lc_all;       // LC_ALL
  std::optional<std::string> lc_messages;  // LC_MESSAGES
  std::optional<std::string> lang;         // LANG

  static LocaleEnv from_process();
};

// Whether a language tag names Persian ("fa", "fas", "per", "pes", "prs").
bool is_persian_locale(std::string_view tag);

std::string_view window_title_for_locale(const LocaleEnv& env);
std::string_view window_title_for_locale();

// The two-letter language handed to pages, or empty.
std::string boot_language(const LocaleEnv& env);

}  // namespace shell
