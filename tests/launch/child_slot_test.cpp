/*
 * Tests the hub's child slot through run_launch_request and run_stop_sequence. Each test copies
 * the sample program into a temporary directory, approves the copy by its own SHA-256 text and
 * launches it. The test then reads the record the program writes to learn its pid, arguments,
 * directory, descriptors and marker. Process state is checked in /proc through
 * children_of_this_process and is_child_of_this_process, so a stopped program must be both ended
 * and reaped. TearDown stops the slot and kills any child that is left, failing the test if there
 * was one.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <thread>

#include "launch/launch_fixture.hpp"
#include "service/hub/child_slot.hpp"
#include "service/hub/digest_check.hpp"
#include "support/loopback.hpp"

namespace norvexa::hub {
namespace {

using namespace launch_test;

// A copy of the sample program approved by its own digest; the launched copy writes its
// record into the same directory.
class ChildSlotTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Mode 0755 lets the copy be executed. approved_ is the digest of the bytes actually on disk.
    // The record path reaches the program through the environment it inherits.
    write_file(program_, sample_program_bytes(), std::filesystem::perms(0755));
    approved_ = sha256_hex(read_file(program_));
    ::setenv("NORVEXA_SAMPLE_RECORD", record_.c_str(), 1);
  }

  void TearDown() override {
    // Stopping first means a program still held by the slot counts as normal. Only children that
    // survive the stop count as left behind.
    run_stop_sequence();
    EXPECT_TRUE(end_all_children().empty()) << "a launched program was left behind";
  }

  std::string start(const std::string& path, const std::string& arg, const std::string& approved) {
    // Removing the old record makes launched() wait for this launch's record instead of reading
    // the previous one.
    std::filesystem::remove(record_);
    // The reply text is empty when the launch succeeded.
    return run_launch_request(StartParams{path, arg}, approved);
  }
  std::string start(const std::string& arg = "argument") { return start(program_, arg, approved_); }

  SampleRecord launched() {
    auto record = wait_for_record(record_);
    // A missing record is reported as a failure, but a default record is still returned so the
    // test can go on.
    if (!record) ADD_FAILURE() << "the launched program never wrote its record";
    return record.value_or(SampleRecord{});
  }

  static bool running(pid_t pid) {
    // A zombie, state 'Z' in /proc stat, counts as not running. A pid that is not a child of this
    // process also gives false.
    for (const ChildState& child : children_of_this_process()) {
      if (child.pid == pid) return child.state != 'Z';
    }
    return false;
  }

  TempDir dir_;
  // These fields are declared after dir_, so dir_ already exists when they are initialised.
  // Reordering the fields would read dir_ before it is built.
  std::string program_ = (dir_ / "program").string();
  std::filesystem::path record_ = dir_ / "record";
  std::string approved_;
};

TEST_F(ChildSlotTest, StopEndsAndCollectsTheProgramAndASecondStopFindsNothing) {
  ASSERT_EQ(start(), "");
  const pid_t pid = launched().pid;
  EXPECT_TRUE(running(pid));

  EXPECT_EQ(run_stop_sequence(), "");
  EXPECT_FALSE(is_child_of_this_process(pid)) << "ended and collected: neither running nor a zombie";
  // A stop with nothing running still replies with empty text.
  EXPECT_EQ(run_stop_sequence(), "");
  EXPECT_TRUE(children_of_this_process().empty());
}

TEST_F(ChildSlotTest, StopCollectsAProgramThatEndedByItself) {
  ASSERT_EQ(start(), "");
  const pid_t pid = launched().pid;
  ASSERT_EQ(::kill(pid, SIGKILL), 0);  // still ours and uncollected, so the pid cannot be reused
  // The stop must reap a program that had already died, so no zombie remains.
  EXPECT_EQ(run_stop_sequence(), "");
  EXPECT_FALSE(is_child_of_this_process(pid));
}

TEST_F(ChildSlotTest, StartWhileRunningEndsTheEarlierProgramFirst) {
  ASSERT_EQ(start("first"), "");
  const pid_t first = launched().pid;
  // The second start ends and reaps the first program before launching, so afterwards only the
  // second is a child.
  ASSERT_EQ(start("second"), "");
  const SampleRecord second = launched();
  EXPECT_EQ(second.argv.back(), "second");
  EXPECT_NE(second.pid, first);
  EXPECT_FALSE(is_child_of_this_process(first));
  EXPECT_TRUE(running(second.pid));
}

TEST_F(ChildSlotTest, MismatchLeavesTheRunningProgramAlone) {
  ASSERT_EQ(start(), "");
  const pid_t pid = launched().pid;
  const auto other = dir_ / "other";
  write_file(other, "not the approved bytes", std::filesystem::perms(0755));

  // The digest check fails before anything is stopped. The reply names the candidate's digest
  // first and the approved one second.
  EXPECT_EQ(start(other.string(), "x", approved_),
            digest_mismatch_text(sha256_hex("not the approved bytes"), approved_));
  EXPECT_TRUE(running(pid));
  EXPECT_EQ(run_stop_sequence(), "");
  EXPECT_FALSE(is_child_of_this_process(pid));
}

// An approved file that is no program: the earlier program is stopped all the same, and
// the reply is the system's own text for why exec refused.
TEST_F(ChildSlotTest, LaunchFailureGivesTheSystemTextAndLeavesNothingRunning) {
  const struct {
    const char* what;
    std::filesystem::perms perms;
    const char* text;
  } cases[] = {
      {"text without execute permission", std::filesystem::perms(0644), "Permission denied (os error 13)"},
      {"text with execute permission", std::filesystem::perms(0755), "Exec format error (os error 8)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each round starts a fresh approved program so that there is an earlier program to stop.
    ASSERT_EQ(start(), "");
    const pid_t earlier = launched().pid;
    const auto text_file = dir_ / "notes.txt";
    write_file(text_file, "just some notes\n", c.perms);

    // The text file is approved by its own digest, so the check passes and the failure comes from
    // exec.
    EXPECT_EQ(start(text_file.string(), "x", sha256_hex("just some notes\n")), c.text);
    EXPECT_FALSE(is_child_of_this_process(earlier));
    // There are no children at all: the earlier program was stopped and the failed launch left
    // nothing behind.
    EXPECT_TRUE(children_of_this_process().empty());
  }
}

TEST_F(ChildSlotTest, NulInArgumentLaunchesNothingAfterStoppingTheEarlierProgram) {
  ASSERT_EQ(start(), "");
  const pid_t earlier = launched().pid;
  // The explicit length of 12 keeps the embedded NUL. The text is 6 bytes, then the NUL, then 5
  // bytes; constructing from the literal alone would stop at the NUL.
  EXPECT_EQ(start(std::string("before\0after", 12)), "nul byte found in provided data");
  EXPECT_FALSE(is_child_of_this_process(earlier));
  EXPECT_TRUE(children_of_this_process().empty());
}

TEST_F(ChildSlotTest, EachArgumentArrivesWholeAsTheOnlyOne) {
  // The cases cover spaces, tabs, quotes, backslashes, shell metacharacters, a newline, an empty
  // string and multibyte bytes. Each must arrive unsplit and unaltered.
  const std::string cases[] = {
      "",
      "two words",
      "tab\there",
      " leading and trailing ",
      "\"quoted\"",
      "inner \" quote",
      "trailing\\",
      "trailing with space\\\\",
      "\\\"escaped\\\"",
      "--option=value",
      "*?$HOME;|&",
      "line\nbreak",
      "\xc3\xa9t\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80",
  };
  for (const std::string& arg : cases) {
    SCOPED_TRACE(arg);
    ASSERT_EQ(start(arg), "");
    // argv[0] is the program path as given, and the argument must be the only other entry.
    const std::vector<std::string> expected{program_, arg};
    EXPECT_EQ(launched().argv, expected);
  }
}

// The program sees the service's directory and environment, writes nowhere visible, holds
// no descriptor of the service beyond the standard three, and starts with no signal ignored
// or blocked. The relative path also
// shows that the file is found as the digest check found it.
TEST_F(ChildSlotTest, ProgramInheritsOnlyWhatItShould) {
  const auto previous_directory = std::filesystem::current_path();
  // The working directory is restored once the record has been read.
  std::filesystem::current_path(dir_.path());
  ::setenv("NORVEXA_SAMPLE_MARKER", "marker \xe2\x9c\x93", 1);

  // Neither this socket nor open_file may show up in the program's fds.
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);  // deliberately inheritable
  const sockaddr_in address = test::loopback_address();
  ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener, 1), 0);
  const int open_file = ::open(program_.c_str(), O_RDONLY);  // deliberately inheritable
  ASSERT_GE(open_file, 0);

  // Whatever the service ignores or blocks for itself must not reach the program.
  struct sigaction ignore {}, previous_action {};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(::sigaction(SIGPIPE, &ignore, &previous_action), 0);
  sigset_t blocked, previous_mask;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGUSR1);
  ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &blocked, &previous_mask), 0);

  // "./program" resolves against the directory set above, just as the digest check resolves it.
  const std::string reply = start("./program", "x", approved_);
  ::sigaction(SIGPIPE, &previous_action, nullptr);
  ::pthread_sigmask(SIG_SETMASK, &previous_mask, nullptr);
  ::close(listener);
  ::close(open_file);
  ::unsetenv("NORVEXA_SAMPLE_MARKER");
  // Directory aside, the test's changes are undone before this assertion, so a failed start does
  // not leak the socket, the signal settings or the marker into later tests.
  ASSERT_EQ(reply, "");
  const SampleRecord record = launched();
  std::filesystem::current_path(previous_directory);

  EXPECT_EQ(record.argv, (std::vector<std::string>{"./program", "x"}));
  // Both sides are made canonical so that two spellings of the same directory compare equal.
  EXPECT_EQ(std::filesystem::canonical(record.cwd), std::filesystem::canonical(dir_.path()));
  EXPECT_EQ(record.marker, "marker \xe2\x9c\x93");
  EXPECT_TRUE(record.stdout_null);
  EXPECT_TRUE(record.stderr_null);
  // Only descriptors 0 to 2 may be open in the program.
  EXPECT_TRUE(std::all_of(record.fds.begin(), record.fds.end(), [](int fd) { return fd <= 2; }))
      << ::testing::PrintToString(record.fds);
  // Descriptor 2 must be open; stderr_null shows what it points to.
  EXPECT_NE(std::find(record.fds.begin(), record.fds.end(), 2), record.fds.end());
  const std::string status = read_file("/proc/" + std::to_string(record.pid) + "/status");
  // SigBlk and SigIgn are hexadecimal masks in /proc status. All zeros means the SIGUSR1 block and
  // the SIGPIPE ignore set above did not pass to the program.
  EXPECT_NE(status.find("SigBlk:\t0000000000000000\n"), std::string::npos) << status;
  EXPECT_NE(status.find("SigIgn:\t0000000000000000\n"), std::string::npos) << status;
}

TEST_F(ChildSlotTest, WriterHoldingTheFileOpenMakesTheStartFail) {
  // While this descriptor holds the program open for writing, the start is refused with the
  // system's text and nothing is launched. Once the descriptor is closed, the same start succeeds.
  const int writer = ::open(program_.c_str(), O_WRONLY);
  ASSERT_GE(writer, 0);
  EXPECT_EQ(start(), "Resource temporarily unavailable (os error 11)");
  EXPECT_TRUE(children_of_this_process().empty());
  ::close(writer);
  EXPECT_EQ(start(), "");
}

// Starts and stops from several threads at once: whatever interleaving happens, a program
// that a launch let go is still collected when it ends, so no zombie is left.
TEST_F(ChildSlotTest, ConcurrentStartsAndStopsLeaveNoZombie) {
  ::unsetenv("NORVEXA_SAMPLE_RECORD");
  // Each thread stops when (round + t) % 3 == 2 and starts otherwise. For example, thread 0 stops
  // in rounds 2, 5, 8, 11 and 14: 5 stops and 10 starts.
  constexpr int threads = 4;
  constexpr int rounds = 15;
  std::vector<std::thread> workers;
  std::vector<int> failed_starts(threads, 0);
  for (int t = 0; t < threads; ++t) {
    // Each thread writes only its own failed_starts slot, so no counter is shared between threads.
    workers.emplace_back([&, t] {
      for (int round = 0; round < rounds; ++round) {
        if ((round + t) % 3 == 2) {
          run_stop_sequence();
        } else if (!run_launch_request(StartParams{program_, "x"}, approved_).empty()) {
          ++failed_starts[static_cast<std::size_t>(t)];
        }
      }
    });
  }
  for (std::thread& worker : workers) worker.join();
  // Every thread's count must be zero, meaning every start replied with empty text.
  EXPECT_EQ(std::count(failed_starts.begin(), failed_starts.end(), 0), threads);

  run_stop_sequence();
  // Anything still listed after the final stop fails the test, and that includes zombies.
  const std::vector<ChildState> left = end_all_children();
  EXPECT_TRUE(left.empty()) << left.size() << " children left, first in state "
                            << (left.empty() ? '-' : left.front().state);
}

}  // namespace
}  // namespace norvexa::hub
