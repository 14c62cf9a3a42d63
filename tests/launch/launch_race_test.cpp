#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <thread>

#include "launch/launch_fixture.hpp"
#include "service/hub/child_slot.hpp"

namespace norvexa::hub {
namespace {

using namespace launch_test;

// A requester owns a file with the approved bytes and, while starts are repeated, both
// rewrites it in place with another program's bytes and renames another program over it.
// Starts may be refused or fail; whatever does get launched must be the approved bytes.
TEST(LaunchRace, OnlyTheApprovedBytesAreEverLaunched) {
  constexpr int max_starts = 3000;
  constexpr int enough_launches = 100;
  constexpr auto max_duration = std::chrono::seconds(60);
  // Each state of the file lasts about as long as stopping the earlier program takes, so
  // the check and the launch often see different files.
  constexpr auto pause = std::chrono::microseconds(700);

  TempDir dir;
  ::unsetenv("NORVEXA_SAMPLE_RECORD");
  // Two runnable programs of equal length that differ only in their last bytes.
  const std::string sample = sample_program_bytes();
  const std::string approved_bytes = sample + "approved-tail";
  const std::string other_bytes = sample + "replaced-tail";
  const std::string approved = sha256_hex(approved_bytes);

  const auto path = dir / "program";
  const auto kept = dir / "kept";    // a second name of the approved file, to bring it back
  const auto other = dir / "other";  // the other program, renamed over `path` and back
  write_file(path, approved_bytes, std::filesystem::perms(0755));
  write_file(other, other_bytes, std::filesystem::perms(0755));
  ASSERT_EQ(::link(path.c_str(), kept.c_str()), 0);

  std::atomic<bool> done{false};
  // Each rewrite is its own short open, so the file holds the other bytes for a while
  // with no writer left to be noticed.
  const auto write_in_place = [&](const std::string& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY);  // refused while a launched copy runs
    if (fd < 0) return;
    (void)!::pwrite(fd, bytes.data(), bytes.size(), 0);
    ::close(fd);
  };
  std::thread writer([&] {
    while (!done) {
      write_in_place(other_bytes);
      std::this_thread::sleep_for(pause);
      write_in_place(approved_bytes);
      std::this_thread::sleep_for(pause);
    }
  });
  std::thread renamer([&] {
    while (!done) {
      ::rename(other.c_str(), path.c_str());
      std::this_thread::sleep_for(pause);
      ::rename(path.c_str(), other.c_str());
      ::link(kept.c_str(), path.c_str());
      std::this_thread::sleep_for(pause);
    }
  });

  int launched = 0, refused = 0;
  std::map<std::string, int> refusals;
  const auto deadline = std::chrono::steady_clock::now() + max_duration;
  for (int i = 0; i < max_starts && launched < enough_launches &&
                  std::chrono::steady_clock::now() < deadline;
       ++i) {
    if (const std::string reply = run_launch_request(StartParams{path.string(), "x"}, approved); !reply.empty()) {
      ++refused;
      ++refusals[reply.substr(0, 60)];
      continue;
    }
    ++launched;
    const std::vector<ChildState> children = children_of_this_process();
    ASSERT_EQ(children.size(), 1u);
    // The running image, whatever name it was reached by and whatever became of that name.
    const std::string image = read_file("/proc/" + std::to_string(children.front().pid) + "/exe");
    EXPECT_EQ(sha256_hex(image), approved) << "start " << i << " launched other bytes";
  }
  done = true;
  writer.join();
  renamer.join();
  run_stop_sequence();

  std::printf("launched %d, refused or failed %d\n", launched, refused);
  for (const auto& [reply, count] : refusals) std::printf("  %4d x %s\n", count, reply.c_str());
  EXPECT_GT(launched, 0) << "the race never let a start through, so it showed nothing";
  EXPECT_TRUE(end_all_children().empty());
}

}  // namespace
}  // namespace norvexa::hub
