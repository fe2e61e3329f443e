// In-process throughput of EncodeFile and the MD5 digest (bytes per second),
// next to the whole-process comparison with coreutils in bench/run-utilities.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <string>

#include "util/base64.h"
#include "util/md5.h"

namespace {

// Times base64 encoding of a file and MD5 hashing of in-memory text, each reporting the bytes
// processed so that the library can derive a rate. The encoder's input file is written before the
// timed loop and removed after it, so neither step is measured.
std::string ScratchFile(std::size_t bytes) {
  const std::string path = "/tmp/quillon-bench-" + std::to_string(bytes) + ".bin";
  // The fixed seed gives the same bytes on every run, which keeps timings comparable.
  std::mt19937_64 random(42);
  std::string data(bytes, '\0');
  for (char& ch : data) ch = static_cast<char>(random());
  std::ofstream(path, std::ios::binary).write(data.data(), static_cast<std::streamsize>(bytes));
  return path;
}

void EncodeFile(benchmark::State& state) {
  // The argument is in MiB: 10 << 20 is 10,485,760 bytes.
  const auto bytes = static_cast<std::size_t>(state.range(0)) << 20;
  const std::string path = ScratchFile(bytes);
  const std::wstring wide(path.begin(), path.end());
  for (auto _ : state) benchmark::DoNotOptimize(quillon::Base64().EncodeFile(wide));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  std::remove(path.c_str());
}
BENCHMARK(EncodeFile)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

void Md5Digest(benchmark::State& state) {
  const std::wstring text(static_cast<std::size_t>(state.range(0)), L'x');
  quillon::clsMD5 md5;
  for (auto _ : state) benchmark::DoNotOptimize(md5.DigestStrToHexStr(text));
  // Counts one byte per character; the argument here is a plain length, not MiB.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(Md5Digest)->Arg(50)->Arg(1 << 20);

}  // namespace
