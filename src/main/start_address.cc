/*
 * Picks the start address, falling back to the panel's at each failed check.
 */
#include "start_address.h"

#include "unicode_text.h"
#include "url/url.h"

namespace shell {

std::string choose_start_url(std::optional<std::string_view> first_argument, std::string_view panel_address) {
  std::string panel(panel_address);
  if (!first_argument || !is_valid_utf8(*first_argument)) return panel;
  const auto candidate = url::parse(*first_argument);
  const auto reference = url::parse(panel);
  if (!candidate || !reference) return panel;
  // Two absent hosts would compare equal, so the candidate must have one first.
  if (candidate->scheme != "https" || !candidate->host || candidate->host != reference->host) return panel;
  return std::string(*first_argument);
}

}  // namespace shell
