// Digest throughput of the check over a 1 GiB file, beside `openssl dgst -sha256` of the
// same file in the same run. Prints figures only.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "scratch_dir.hpp"
#include "service/hub/digest_check.hpp"

namespace {

constexpr std::size_t chunk_size = 1 << 20;
constexpr std::size_t chunk_count = 1024;  // 1 GiB
constexpr int rounds = 3;

// Wall time, and processor time (user and system) of this process or of its waited-for
// children: on a shared machine the processor time is the steadier figure.
struct Cost {
  double wall = 0;
  double processor = 0;
};

double processor_seconds(int who) {
  rusage usage{};
  ::getrusage(who, &usage);
  const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

Cost measure(int who, const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  const double processor_start = processor_seconds(who);
  work();
  return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
          processor_seconds(who) - processor_start};
}

Cost best(const Cost& a, const Cost& b) { return {std::min(a.wall, b.wall), std::min(a.processor, b.processor)}; }

void write_test_file(const std::filesystem::path& path) {
  std::mt19937_64 generator(42);
  std::vector<unsigned long long> chunk(chunk_size / sizeof(unsigned long long));
  std::ofstream out(path, std::ios::binary);
  for (std::size_t i = 0; i < chunk_count; ++i) {
    std::generate(chunk.begin(), chunk.end(), std::ref(generator));
    out.write(reinterpret_cast<const char*>(chunk.data()), static_cast<std::streamsize>(chunk_size));
  }
}

}  // namespace

int main() {
  const norvexa::bench::ScratchDir dir;
  const auto file = dir / "one-gibibyte";
  write_test_file(file);
  const double gib = static_cast<double>(chunk_size * chunk_count) / (1 << 30);
  const std::string openssl = "openssl dgst -sha256 '" + file.string() + "' > /dev/null";

  // The first pass brings the file into the page cache for both sides.
  const std::string digest = norvexa::hub::file_digest_text(file.string());
  Cost ours{1e9, 1e9}, theirs{1e9, 1e9};
  bool openssl_failed = false;
  for (int round = 0; round < rounds; ++round) {
    ours = best(ours, measure(RUSAGE_SELF, [&] {
      if (norvexa::hub::file_digest_text(file.string()) != digest) std::puts("digest changed between runs");
    }));
    theirs = best(theirs, measure(RUSAGE_CHILDREN, [&] { openssl_failed |= std::system(openssl.c_str()) != 0; }));
  }
  if (openssl_failed) {
    std::puts("openssl dgst failed; is openssl installed?");
    return 1;
  }
  std::printf("digest of 1 GiB, best of %d:\n"
              "  wall:      file_digest_text %.2f GiB/s, openssl dgst -sha256 %.2f GiB/s, ratio %.2f\n"
              "  processor: file_digest_text %.2f GiB/s, openssl dgst -sha256 %.2f GiB/s, ratio %.2f\n",
              rounds, gib / ours.wall, gib / theirs.wall, theirs.wall / ours.wall, gib / ours.processor,
              gib / theirs.processor, theirs.processor / ours.processor);
}
