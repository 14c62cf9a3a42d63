// Start+stop cycles per second through the launch request and the stop sequence, beside a
// bare spawn, kill and wait loop of the same program. Prints figures only.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

#include "scratch_dir.hpp"
#include "service/hub/child_slot.hpp"
#include "service/hub/digest_check.hpp"

namespace {

// Each round lasts at least two seconds, because the last cycle may run past the limit.
constexpr auto round_length = std::chrono::seconds(2);
constexpr int rounds = 3;

// Cycles per second of `cycle` run repeatedly for one round.
double rate_of(const std::function<void()>& cycle) {
  const auto start = std::chrono::steady_clock::now();
  long count = 0;
  while (std::chrono::steady_clock::now() - start < round_length) {
    cycle();
    ++count;
  }
  // The divisor is the measured elapsed time, not round_length, so an overrunning last cycle is
  // counted fairly. For example, 5000 cycles in 2.01 s gives about 2488/s.
  return static_cast<double>(count) /
         std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The baseline spawns the program with argument "x" and its output sent to /dev/null, then kills
// and reaps it at once. If the spawn fails, kill and wait are skipped, but the file actions are
// still destroyed.
void bare_cycle(const std::string& path) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  // posix_spawn takes char* const[], hence the const_casts. The array must end in nullptr.
  char* argv[] = {const_cast<char*>(path.c_str()), const_cast<char*>("x"), nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, environ) == 0) {
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
  }
  posix_spawn_file_actions_destroy(&actions);
}

}  // namespace

int main() {
  const char* sample = std::getenv("NORVEXA_SAMPLE_PROGRAM");
  // An empty value counts as unset.
  if (sample == nullptr || *sample == '\0') {
    std::puts("set NORVEXA_SAMPLE_PROGRAM to the sample program");
    return 1;
  }
  ::unsetenv("NORVEXA_SAMPLE_RECORD");
  // The sample is copied into the scratch directory and made executable, so the benchmark launches
  // its own copy, which is removed when dir goes away.
  const norvexa::bench::ScratchDir dir;
  const std::string program = (dir / "program").string();
  {
    std::ifstream in(sample, std::ios::binary);
    std::ofstream out(program, std::ios::binary);
    out << in.rdbuf();
  }
  ::chmod(program.c_str(), 0755);
  // The digest of the copy serves as the approved digest, so the check passes. A non-empty result
  // from run_launch_request is reported as a failed start.
  const std::string approved = norvexa::hub::file_digest_text(program);
  const norvexa::hub::StartParams params{program, "x"};

  double best_ours = 0, best_bare = 0;
  // Each round times our path and then the bare loop, so drift over the run touches both. Best
  // means the highest rate.
  for (int round = 0; round < rounds; ++round) {
    best_ours = std::max(best_ours, rate_of([&] {
      if (!norvexa::hub::run_launch_request(params, approved).empty()) std::puts("a start failed");
      norvexa::hub::run_stop_sequence();
    }));
    best_bare = std::max(best_bare, rate_of([&] { bare_cycle(program); }));
  }
  // A ratio below 1 means the launch request and stop sequence cycle more slowly than the bare
  // loop.
  std::printf("start+stop, best of %d rounds of %llds: run_launch_request+run_stop_sequence %.0f/s, "
              "posix_spawn+kill+waitpid %.0f/s, ratio %.2f\n",
              rounds, static_cast<long long>(round_length.count()), best_ours, best_bare,
              best_ours / best_bare);
}
