#include "idna.h"

#include <unicode/uidna.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <utility>

namespace url::detail {
namespace {

struct UidnaCloser {
  void operator()(UIDNA* idna) const { uidna_close(idna); }
};
using UidnaHandle = std::unique_ptr<UIDNA, UidnaCloser>;

// ICU's UTS #46 object is immutable once opened, so one is shared.
const UIDNA* shared_uts46() {
  static const UidnaHandle handle = [] {
    UErrorCode status = U_ZERO_ERROR;
    UIDNA* opened = uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ |
                                        UIDNA_NONTRANSITIONAL_TO_ASCII |
                                        UIDNA_NONTRANSITIONAL_TO_UNICODE,
                                    &status);
    return UidnaHandle(U_SUCCESS(status) ? opened : nullptr);
  }();
  return handle.get();
}

// ICU cannot switch off CheckHyphens or VerifyDnsLength: these bits are
// what those checks report and are not failures here.
constexpr std::uint32_t kIgnoredErrors =
    UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4 |
    UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG;

using IcuConvert = int32_t (*)(const UIDNA*, const char*, int32_t, char*, int32_t, UIDNAInfo*,
                               UErrorCode*);

struct Converted {
  std::string text;
  std::uint32_t errors = 0;
};

std::optional<Converted> run_icu(IcuConvert convert, std::string_view input) {
  const UIDNA* idna = shared_uts46();
  if (idna == nullptr || input.size() > static_cast<std::size_t>(std::numeric_limits<int32_t>::max() / 4)) return std::nullopt;
  const auto input_length = static_cast<int32_t>(input.size());
  std::string output(input.size() * 4 + 64, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    UIDNAInfo info{};
    info.size = static_cast<int16_t>(sizeof(UIDNAInfo));
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = convert(idna, input.data(), input_length, output.data(),
                                   static_cast<int32_t>(output.size()), &info, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR && length > 0) {
      output.assign(static_cast<std::size_t>(length), '\0');
      continue;
    }
    if (U_FAILURE(status) || length < 0) return std::nullopt;
    output.resize(static_cast<std::size_t>(length));
    return Converted{std::move(output), info.errors};
  }
  return std::nullopt;
}

bool has_label_starting_with_xn(std::string_view domain) {
  std::size_t start = 0;
  while (start <= domain.size()) {
    std::size_t dot = domain.find('.', start);
    if (dot == std::string_view::npos) dot = domain.size();
    const std::string_view label = domain.substr(start, dot - start);
    if (label.size() >= 4 && (label[0] == 'x' || label[0] == 'X') &&
        (label[1] == 'n' || label[1] == 'N') && label[2] == '-' && label[3] == '-') {
      return true;
    }
    start = dot + 1;
  }
  return false;
}

}  // namespace

std::optional<std::string> uts46_to_ascii(std::string_view utf8_domain) {
  auto ascii = run_icu(uidna_nameToASCII_UTF8, utf8_domain);
  if (!ascii || (ascii->errors & ~kIgnoredErrors) != 0) return std::nullopt;
  if ((ascii->errors & UIDNA_ERROR_HYPHEN_3_4) != 0) {
    // ICU reports a Punycode label that decodes to another "xn--" label
    // only as a hyphen error; decoding shows whether that happened.
    const auto unicode = run_icu(uidna_nameToUnicodeUTF8, ascii->text);
    if (!unicode || has_label_starting_with_xn(unicode->text)) return std::nullopt;
  }
  return std::move(ascii->text);
}

}  // namespace url::detail
