// Decoding throughput of a start request body of about 10 MB whose unknown member holds
// nested arrays and long strings: the shape a careless or hostile client can send.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <variant>
#include <vector>

#include "service/hub/start_request.hpp"

namespace {

// The unknown array grows by whole groups until it holds at least this many characters, so the
// body ends up a little larger.
constexpr std::size_t target_size = 10 * 1000 * 1000;

std::string long_text(std::size_t length, char seed) {
  std::string text;
  text.reserve(length + 8);
  // The text stops growing only after it passes length, so it may overshoot by one phrase plus an
  // escape.
  while (text.size() < length) {
    text += "lorem ipsum dolor sit amet ";
    text.push_back(seed);
    // An escape now and then keeps the escape path in the measurement.
    if (text.size() % 997 < 28) text += "\\\"q\\\\";
  }
  return text;
}

std::string benchmark_body() {
  const std::string wide = long_text(4096, 'a');
  const std::string narrow = long_text(300, 'b');
  std::string unknown = "[";
  // Each group mixes two wide and three narrow strings with a number, a float, booleans, null, an
  // empty array and an empty object, all nested in arrays.
  for (int group = 0; unknown.size() < target_size; ++group) {
    if (group != 0) unknown += ',';
    unknown += "[[[\"" + wide + "\",12345,-6.25e3,true,null,[\"" + narrow + "\",[[],{}]]],{\"k\":[\"" +
               narrow + "\",false]}],\"" + wide + "\"]";
  }
  unknown += "]";
  // The array sits under member "x" between "path" and "arg", so decoding must get past it.
  return R"({"path":"C:\\Tools\\app.exe","x":)" + unknown + R"(,"arg":"--x"})";
}

}  // namespace

int main() {
  const std::string body = benchmark_body();
  constexpr int rounds = 30;
  std::vector<double> seconds;
  for (int round = 0; round < rounds; ++round) {
    const auto start = std::chrono::steady_clock::now();
    const auto outcome = norvexa::hub::decode_start_params_json(body);
    const auto stop = std::chrono::steady_clock::now();
    // A refusal ends the run with status 1 instead of timing the refusal path.
    if (!std::holds_alternative<norvexa::hub::StartParams>(outcome)) {
      std::fprintf(stderr, "the benchmark body was refused: %s\n",
                   std::get<norvexa::hub::BodyDecodeRefusal>(outcome).message.c_str());
      return 1;
    }
    seconds.push_back(std::chrono::duration<double>(stop - start).count());
  }
  // After sorting, front() is the fastest round. With 30 rounds, seconds[15] is the upper of the
  // two middle values.
  std::sort(seconds.begin(), seconds.end());
  const double megabytes = static_cast<double>(body.size()) / 1e6;
  std::printf("decode_start_params_json: body %.1f MB, %d rounds\n", megabytes, rounds);
  std::printf("  best   %8.1f MB/s  (%.2f GB/s)\n", megabytes / seconds.front(), megabytes / seconds.front() / 1000);
  std::printf("  median %8.1f MB/s  (%.2f GB/s)\n", megabytes / seconds[seconds.size() / 2],
              megabytes / seconds[seconds.size() / 2] / 1000);
  return 0;
}
