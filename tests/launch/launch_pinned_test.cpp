#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "launch/launch_fixture.hpp"
#include "platform/process.hpp"
#include "service/hub/digest_check.hpp"

namespace norvexa::platform {
namespace {

using namespace launch_test;

// A writer that opens the pinned file while the check runs is held off until the launch is
// over, and the notice the kernel sends the lease holder meanwhile must not disturb the
// service. A waiting writer already counts as one, so exec refuses the file as busy: the
// launch fails with the system's text and never runs bytes the check did not see.
TEST(LaunchPinned, WriterArrivingDuringTheCheckIsHeldOffAndTheNoticeIsHarmless) {
  TempDir dir;
  ::unsetenv("NORVEXA_SAMPLE_RECORD");
  const auto path = dir / "program";
  write_file(path, sample_program_bytes(), std::filesystem::perms(0755));
  const std::string approved = sha256_hex(read_file(path));

  std::thread writer;
  std::atomic<int> writer_error{-1};
  bool writer_was_waiting = false;
  LaunchOutcome outcome = launch_pinned(path.string(), "x", [&](ReadableFile& file) -> std::optional<std::string> {
    writer = std::thread([&] {
      const int fd = ::open(path.c_str(), O_WRONLY);
      writer_error = fd < 0 ? errno : 0;
      if (fd >= 0) ::close(fd);
    });
    // The lease shows a pending break once the writer waits and the holder has been told.
    const int fd = static_cast<int>(file.native_handle());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (::fcntl(fd, F_GETLEASE) != F_UNLCK && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    writer_was_waiting = ::fcntl(fd, F_GETLEASE) == F_UNLCK && writer_error == -1;
    const std::string digest = hub::file_digest_text(file);
    if (hub::is_approved_digest(digest, approved)) return std::nullopt;
    return "changed: " + digest;
  });
  writer.join();

  EXPECT_TRUE(writer_was_waiting);
  EXPECT_EQ(outcome.text, "Text file busy (os error 26)");
  EXPECT_EQ(writer_error, 0) << "the writer goes on once the lease is gone";
  ASSERT_FALSE(outcome.child);
}

// A program let go without being waited for (a launch replacing a record it did not end)
// keeps running, and is still collected once it ends: no zombie stays behind.
TEST(LaunchPinned, ReleasedProgramKeepsRunningAndIsCollectedWhenItEnds) {
  TempDir dir;
  ::unsetenv("NORVEXA_SAMPLE_RECORD");
  const auto path = dir / "program";
  write_file(path, sample_program_bytes(), std::filesystem::perms(0755));

  LaunchOutcome outcome = launch_pinned(path.string(), "x", [](ReadableFile&) { return std::nullopt; });
  ASSERT_TRUE(outcome.child) << outcome.text;
  const auto pid = static_cast<pid_t>(outcome.child->id());
  outcome.child.reset();

  const std::vector<ChildState> children = children_of_this_process();
  ASSERT_EQ(children.size(), 1u);
  EXPECT_EQ(children.front().pid, pid);
  EXPECT_NE(children.front().state, 'Z');
  // Ended from outside; whoever holds it now must collect it.
  EXPECT_TRUE(end_all_children().empty());
}

}  // namespace
}  // namespace norvexa::platform
