// Decoding speed of GB18030 text: the decoder alone and decodeText as the reading routes
// call it, on a reproducible 8 MiB corpus of typical Chinese prose (common characters,
// full-width punctuation, some ASCII words and digits, line breaks), plus the encoder and the
// UTF-8 path for comparison. Throughput is in input bytes per second.
//
//   build-x/bench/decode_bench --benchmark_min_time=2

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>

#include "base/gb18030.h"
#include "store/text_decoding.h"

namespace tavlen {

namespace {

constexpr size_t kCorpusBytes = 8 << 20;

// GB18030 bytes of generated prose: characters from the common GB2312 rows (B0-D7), a
// comma or full stop every few characters, an ASCII word or number now and then, and a
// line feed after about 60 characters. Fixed seed, so every run measures the same bytes.
const std::string& gbCorpus() {
  static const std::string corpus = [] {
    std::mt19937 rng(18030);
    std::uniform_int_distribution<int> lead(0xB0, 0xD7), trail(0xA1, 0xFE), pick(0, 99);
    std::string s;
    s.reserve(kCorpusBytes + 64);
    int column = 0;
    while (s.size() < kCorpusBytes) {
      int r = pick(rng);
      if (r < 8) {
        s += "\xA3\xAC";  // ，
      } else if (r < 11) {
        s += "\xA1\xA3";  // 。
      } else if (r < 13) {
        s += " GB18030 " + std::to_string(pick(rng) * 37) + " ";
      } else {
        s += static_cast<char>(lead(rng));
        s += static_cast<char>(trail(rng));
      }
      if (++column >= 60) {
        s += "\n";
        column = 0;
      }
    }
    return s;
  }();
  return corpus;
}

void BM_gb18030Decode(benchmark::State& state) {
  const std::string& in = gbCorpus();
  for (auto _ : state) {
    gbDecoded d = gb18030Decode(in);
    benchmark::DoNotOptimize(d.text.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * in.size());
}
BENCHMARK(BM_gb18030Decode)->Unit(benchmark::kMillisecond);

void BM_decodeTextGb18030(benchmark::State& state) {
  const std::string& in = gbCorpus();
  for (auto _ : state) {
    decodedText d = decodeText(in);
    if (d.encoding != textEncoding::gb18030) state.SkipWithError("corpus not judged gb18030");
    benchmark::DoNotOptimize(d.text.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * in.size());
}
BENCHMARK(BM_decodeTextGb18030)->Unit(benchmark::kMillisecond);

void BM_decodeAsGb18030(benchmark::State& state) {
  const std::string& in = gbCorpus();
  for (auto _ : state) {
    std::string text = decodeAs(in, textEncoding::gb18030);
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * in.size());
}
BENCHMARK(BM_decodeAsGb18030)->Unit(benchmark::kMillisecond);

void BM_gb18030Encode(benchmark::State& state) {
  const std::string utf8 = gb18030Decode(gbCorpus()).text;
  for (auto _ : state) {
    gbEncoded e = gb18030Encode(utf8);
    benchmark::DoNotOptimize(e.bytes.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * utf8.size());
}
BENCHMARK(BM_gb18030Encode)->Unit(benchmark::kMillisecond);

void BM_decodeTextUtf8(benchmark::State& state) {
  const std::string utf8 = gb18030Decode(gbCorpus()).text;
  for (auto _ : state) {
    decodedText d = decodeText(utf8);
    benchmark::DoNotOptimize(d.text.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * utf8.size());
}
BENCHMARK(BM_decodeTextUtf8)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace tavlen

BENCHMARK_MAIN();
