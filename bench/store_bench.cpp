// The document store at the server, without HTTP: a cold walk of the corpus, the cached
// /api/list and /api/stat routes, /api/file of an 8 MiB document, and a search that finds
// nothing (every document's content scanned), on the tree that bench/make_corpus.py writes. The
// corpus folder comes from KIVO_CORPUS.
//   KIVO_CORPUS=/tmp/kivo-corpus build/bench/store_bench
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/confined_open.h"
#include "base/http_types.h"
#include "base/paths.h"
#include "base/server_state.h"
#include "store/listing.h"
#include "store/store_routes.h"

namespace tavlen {

namespace {

// The default folder applies only when KIVO_CORPUS is not set.
std::string corpus() {
  const char* dir = std::getenv("KIVO_CORPUS");
  return resolvePath(dir ? dir : "/tmp/kivo-corpus");
}

// One server for all benchmarks, built on first use and never deleted, so its root descriptor
// stays open until the program ends.
const server& corpusServer() {
  static server* s = [] {
    auto* srv = new server;
    srv->root = corpus();
    // release() hands the descriptor over; otherwise it would be closed together with dir. If the
    // open fails, rootFd keeps its initial value.
    if (auto dir = openRootDir(srv->root); dir.ok()) srv->rootFd = dir.value().release();
    return srv;
  }();
  return *s;
}

// Builds the request a route function takes, so no socket or HTTP parsing enters the times.
request get(const std::string& path, std::vector<std::pair<std::string, std::string>> query) {
  request r;
  r.method = "GET";
  r.path = path;
  r.query = std::move(query);
  return r;
}

void coldWalk(benchmark::State& state) {
  const std::string root = corpusServer().root;
  size_t documents = 0;
  for (auto _ : state) {
    walkedTree l = buildListing(root);
    documents = l.list.flat.size();
    benchmark::DoNotOptimize(l);
  }
  state.counters["documents"] = static_cast<double>(documents);
}
BENCHMARK(coldWalk)->Unit(benchmark::kMillisecond);

void coldListRoute(benchmark::State& state) {
  const request r = get("/api/list", {});
  for (auto _ : state) {
    // Dropped in each round, so that getList cannot answer from the listing of the round before;
    // the cost of dropping it is part of the time.
    invalidateListing();
    answer a;
    getList(corpusServer(), r, a);
    benchmark::DoNotOptimize(a.body);
  }
}
BENCHMARK(coldListRoute)->Unit(benchmark::kMillisecond);

// Unlike coldListRoute it leaves the listing alone between rounds, so at most the first call
// should have to build it.
void cachedListRoute(benchmark::State& state) {
  const request r = get("/api/list", {});
  size_t bytes = 0;
  for (auto _ : state) {
    answer a;
    getList(corpusServer(), r, a);
    bytes = a.body.size();
  }
  state.counters["bodyBytes"] = static_cast<double>(bytes);
}
BENCHMARK(cachedListRoute)->Unit(benchmark::kMicrosecond);

void statRoute(benchmark::State& state) {
  const request r = get("/api/stat", {{"path", "large/big-9m.md"}});
  for (auto _ : state) {
    answer a;
    getStat(corpusServer(), r, a);
    benchmark::DoNotOptimize(a.body);
  }
}
BENCHMARK(statRoute)->Unit(benchmark::kMicrosecond);

void fileRoute(benchmark::State& state, const char* path) {
  const request r = get("/api/file", {{"path", path}});
  for (auto _ : state) {
    answer a;
    getFile(corpusServer(), r, a);
    // An error reply would be quick and pass for a good time, so it fails the benchmark instead.
    if (a.status != 200) state.SkipWithError(("status " + std::to_string(a.status)).c_str());
    // SetBytesProcessed replaces the total, so each body is added to the count so far: three
    // bodies of 8 MiB give 24 MiB. Body bytes count, not the file's size.
    state.SetBytesProcessed(state.bytes_processed() + static_cast<int64_t>(a.body.size()));
  }
}
// The name after fileRoute labels the result; the last argument is the path within the corpus.
BENCHMARK_CAPTURE(fileRoute, exact8MiB, "large/exact-8m.md")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(fileRoute, firstPieceOf9MiB, "large/big-9m.md")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(fileRoute, gb18030Of9MiB, "large/gb-9m.txt")->Unit(benchmark::kMillisecond);

void searchRoute(benchmark::State& state) {
  const request r = get("/api/search", {{"q", "zqxjvwunfound"}});
  for (auto _ : state) {
    answer a;
    getSearch(corpusServer(), r, a);
    // Only the status is checked here, not that the result is empty.
    if (a.status != 200) state.SkipWithError(("status " + std::to_string(a.status)).c_str());
  }
}
BENCHMARK(searchRoute)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace tavlen

BENCHMARK_MAIN();
