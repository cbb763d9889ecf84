// Native base64 decoding speed: the chunk decoder on 64 MiB of random bytes
// in the page script's encoding (standard alphabet, padded, no line breaks).
//
//   bench-base64 [--mib N] [--rounds N]
//
// Prints one JSON object: the decoded size, the median and best time of the
// rounds and the throughput in MiB of decoded bytes per second.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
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

  std::vector<double> seconds;
  for (long round = 0; round < rounds; ++round) {
    const auto start = std::chrono::steady_clock::now();
    const auto decoded = talvex::decode_base64(text);
    const auto stop = std::chrono::steady_clock::now();
    if (!decoded || !std::equal(decoded->begin(), decoded->end(), bytes.begin(), bytes.end())) {
      std::fprintf(stderr, "bench-base64: the decoded bytes differ from the encoded ones\n");
      return 1;
    }
    seconds.push_back(std::chrono::duration<double>(stop - start).count());
  }
  std::sort(seconds.begin(), seconds.end());
  const double median = seconds[seconds.size() / 2];
  std::printf("{\"decoded_mib\": %ld, \"text_bytes\": %zu, \"rounds\": %ld, \"median_ms\": %.3f, \"best_ms\": %.3f, "
              "\"mib_per_s\": %.1f}\n",
              mib, text.size(), rounds, median * 1000.0, seconds.front() * 1000.0,
              static_cast<double>(mib) / median);
  return 0;
}
