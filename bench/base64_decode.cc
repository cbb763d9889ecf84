// Native base64 decoding speed: the chunk decoder on 64 MiB of random bytes
// in the page script's encoding (standard alphabet, padded, no line breaks),
// once as one text and once in the page script's chunks of 1.5 MiB (2 MiB of
// base64 each), which is how the bytes arrive.
//
//   bench-base64 [--mib N] [--rounds N]
//
// Prints one JSON object: the decoded size, the median and best time of the
// rounds and the throughput in MiB of decoded bytes per second, for the one
// text and (prefixed "chunked_") for the chunks.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base64.h"

namespace {

std::string encode(const std::vector<std::uint8_t>& bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t group = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
    out.push_back(kAlphabet[(group >> 18) & 63]);
    out.push_back(kAlphabet[(group >> 12) & 63]);
    out.push_back(kAlphabet[(group >> 6) & 63]);
    out.push_back(kAlphabet[group & 63]);
  }
  if (i < bytes.size()) {
    const bool two = i + 1 < bytes.size();
    const std::uint32_t group = (std::uint32_t{bytes[i]} << 16) | (two ? std::uint32_t{bytes[i + 1]} << 8 : 0u);
    out.push_back(kAlphabet[(group >> 18) & 63]);
    out.push_back(kAlphabet[(group >> 12) & 63]);
    out.push_back(two ? kAlphabet[(group >> 6) & 63] : '=');
    out.push_back('=');
  }
  return out;
}

// What the page script puts in one chunk: 2 MiB of base64.
constexpr std::size_t kChunkBytes = 3 * 512 * 1024;

// Decodes each text and checks that together they give `bytes`.
bool decodes_to(const std::vector<std::string>& texts, const std::vector<std::uint8_t>& bytes) {
  std::size_t at = 0;
  for (const std::string& text : texts) {
    const auto decoded = talvex::decode_base64(text);
    if (!decoded || decoded->size() > bytes.size() - at ||
        !std::equal(decoded->begin(), decoded->end(), bytes.begin() + static_cast<std::ptrdiff_t>(at))) {
      return false;
    }
    at += decoded->size();
  }
  return at == bytes.size();
}

// Decodes each text as a chunk command does, one after the other; the bytes
// decoded in all. The last text's bytes are left in `last`, so that freeing
// them is not part of the decoding.
std::size_t decode_all(const std::vector<std::string>& texts, std::vector<std::uint8_t>& last) {
  std::size_t total = 0;
  for (const std::string& text : texts) {
    auto decoded = talvex::decode_base64(text);
    if (!decoded) return 0;
    total += decoded->size();
    last = std::move(decoded).value();
  }
  return total;
}

struct Times {
  double median = 0;
  double best = 0;
};

// Times `rounds` decodings of `texts`, which must give `expected` bytes in all.
std::optional<Times> measure(long rounds, const std::vector<std::string>& texts, std::size_t expected) {
  std::vector<double> seconds;
  for (long round = 0; round < rounds; ++round) {
    std::vector<std::uint8_t> last;
    const auto start = std::chrono::steady_clock::now();
    const std::size_t decoded = decode_all(texts, last);
    const auto stop = std::chrono::steady_clock::now();
    if (decoded != expected) return std::nullopt;
    seconds.push_back(std::chrono::duration<double>(stop - start).count());
  }
  std::sort(seconds.begin(), seconds.end());
  return Times{seconds[seconds.size() / 2], seconds.front()};
}

bool read_count(const char* text, long& value) {
  char* end = nullptr;
  value = std::strtol(text, &end, 10);
  return end && *end == '\0' && value > 0;
}

}  // namespace

int main(int argc, char** argv) {
  long mib = 64;
  long rounds = 9;
  for (int i = 1; i < argc; ++i) {
    const std::string_view flag = argv[i];
    long* target = flag == "--mib" ? &mib : flag == "--rounds" ? &rounds : nullptr;
    if (!target || i + 1 >= argc || !read_count(argv[++i], *target)) {
      std::fprintf(stderr, "usage: %s [--mib N] [--rounds N]\n", argv[0]);
      return 2;
    }
  }

  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(mib) * 1024 * 1024);
  std::mt19937_64 random(20240611);
  for (std::size_t i = 0; i + 8 <= bytes.size(); i += 8) {
    const std::uint64_t word = random();
    std::memcpy(bytes.data() + i, &word, sizeof word);
  }
  const std::string text = encode(bytes);
  std::vector<std::string> chunks;
  for (std::size_t at = 0; at < bytes.size(); at += kChunkBytes) {
    const auto end = bytes.begin() + static_cast<std::ptrdiff_t>(std::min(bytes.size(), at + kChunkBytes));
    chunks.push_back(encode(std::vector<std::uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(at), end)));
  }

  const std::vector<std::string> one_text = {text};
  if (!decodes_to(one_text, bytes) || !decodes_to(chunks, bytes)) {
    std::fprintf(stderr, "bench-base64: the decoded bytes differ from the encoded ones\n");
    return 1;
  }
  const auto whole = measure(rounds, one_text, bytes.size());
  const auto chunked = measure(rounds, chunks, bytes.size());
  if (!whole || !chunked) {
    std::fprintf(stderr, "bench-base64: the decoded bytes differ from the encoded ones\n");
    return 1;
  }
  std::printf("{\"decoded_mib\": %ld, \"text_bytes\": %zu, \"rounds\": %ld, \"median_ms\": %.3f, \"best_ms\": %.3f, "
              "\"mib_per_s\": %.1f, \"chunks\": %zu, \"chunked_median_ms\": %.3f, \"chunked_best_ms\": %.3f, "
              "\"chunked_mib_per_s\": %.1f}\n",
              mib, text.size(), rounds, whole->median * 1000.0, whole->best * 1000.0,
              static_cast<double>(mib) / whole->median, chunks.size(), chunked->median * 1000.0,
              chunked->best * 1000.0, static_cast<double>(mib) / chunked->median);
  return 0;
}
