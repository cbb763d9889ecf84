#include "locale_rules.h"

#include "unicode_text.h"

namespace shell {
namespace {

std::string_view before_any(std::string_view text, std::string_view stops) {
  return text.substr(0, std::min(text.find_first_of(stops), text.size()));
}

// The first of LC_ALL, LC_MESSAGES, LANG that is not empty once trimmed.
std::optional<std::string_view> effective_locale(const LocaleEnv& env) {
  for (const auto* value : {&env.lc_all, &env.lc_messages, &env.lang}) {
    if (!*value) continue;
    const auto trimmed = trim_unicode_space(**value);
    if (!trimmed.empty()) return trimmed;
  }
  return std::nullopt;
}

std::optional<std::string_view> first_language_entry(const std::optional<std::string>& language) {
  if (!language) return std::nullopt;
  std::string_view rest = trim_unicode_space(*language);
  while (!rest.empty()) {
    const auto colon = rest.find(':');
    const auto piece = trim_unicode_space(rest.substr(0, colon));
    if (!piece.empty()) return piece;
    if (colon == std::string_view::npos) break;
    rest = rest.substr(colon + 1);
  }
  return std::nullopt;
}

}  // namespace

LocaleEnv LocaleEnv::from_process() {
  return LocaleEnv{env_utf8("LANGUAGE"), env_utf8("LC_ALL"), env_utf8("LC_MESSAGES"), env_utf8("LANG")};
}

bool is_persian_locale(std::string_view tag) {
  std::string base(before_any(trim_unicode_space(tag), "-.@_"));
  for (char& c : base) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return base == "fa" || base == "fas" || base == "per" || base == "pes" || base == "prs";
}

std::string_view window_title_for_locale(const LocaleEnv& env) {
  const auto locale = effective_locale(env);
  if (!locale || *locale == "C" || *locale == "POSIX" || locale->starts_with("C.")) return kEnglishTitle;
  const std::string_view tag = first_language_entry(env.language).value_or(*locale);
  return is_persian_locale(tag) ? kPersianTitle : kEnglishTitle;
}

std::string_view window_title_for_locale() { return window_title_for_locale(LocaleEnv::from_process()); }

std::string boot_language(const LocaleEnv& env) {
  for (const auto* value : {&env.lc_all, &env.lc_messages, &env.lang}) {
    if (!*value) continue;
    std::string lowered = to_lower_full(before_any(**value, "_.-@"));
    if (lowered.size() == 2) return lowered;
  }
  return {};
}

}  // namespace shell
