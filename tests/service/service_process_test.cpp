// The service executable end to end: started from a console, and started under a control
// manager of the test's own (a notify socket), driven through the control port on 127.0.0.1.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/file.hpp"
#include "platform/sha256.hpp"
#include "service/control_client.hpp"
#include "service/control_manager.hpp"
#include "service/service_process.hpp"

namespace norvexa::test {
namespace {

namespace fs = std::filesystem;
using Environment = std::map<std::string, std::optional<std::string>>;

// This is the exact text the service writes to standard error when started outside any control
// manager. ConsoleStart compares it byte for byte.
constexpr std::string_view console_error_line =
    "Error: Winapi(Os { code: 1063, kind: Uncategorized, message: \"The service process could not connect to "
    "the service controller.\" })\n";

fs::path sample_program() {
  const char* path = std::getenv("NORVEXA_SAMPLE_PROGRAM");
  return path ? path : "";
}

// Hashes the file in 64 KiB reads until a read fails or returns no bytes, then writes each digest
// byte as two lowercase hex digits. A file that cannot be opened gives an empty string, which
// never equals a real digest.
std::string sha256_hex(const fs::path& path) {
  auto file = platform::ReadableFile::open(path.string());
  if (!file) return "";
  platform::Sha256 hash;
  unsigned char buffer[65536];
  for (auto read = file->read(buffer); read.ok && read.bytes > 0; read = file->read(buffer)) {
    hash.update(std::span(buffer, read.bytes));
  }
  std::string hex;
  char pair[3];
  for (unsigned char byte : hash.finish()) {
    std::snprintf(pair, sizeof pair, "%02x", byte);
    hex += pair;
  }
  return hex;
}

// Escapes only double quotes and backslashes. For example, ab"c becomes "ab\"c".
std::string json_text(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// False when wait gave up with nullopt, or when the process ended by a signal instead of exiting.
bool ended_with_exit_code(const std::optional<int>& status, int code) {
  return status && WIFEXITED(*status) && WEXITSTATUS(*status) == code;
}

// Whether `pid` is a live process (not ended, not a zombie).
bool is_alive(pid_t pid) {
  // A zombie's State line contains 'Z'. A pid whose status file cannot be read gives empty text
  // and so counts as not alive.
  std::istringstream status(read_file("/proc/" + std::to_string(pid) + "/status"));
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("State:")) return line.find('Z') == std::string::npos;
  }
  return false;
}

std::string status_field(pid_t pid, std::string_view name) {
  std::istringstream status(read_file("/proc/" + std::to_string(pid) + "/status"));
  for (std::string line; std::getline(status, line);) {
    // The colon must follow the name directly, so a field whose name only starts with `name` is
    // not taken. The value comes back without its leading blanks.
    if (line.starts_with(name) && line.size() > name.size() && line[name.size()] == ':') {
      return line.substr(line.find_first_not_of(" \t", name.size() + 1));
    }
  }
  return "";
}

struct ConsoleCase {
  std::string name;
  std::vector<std::string> arguments;
  std::optional<std::string> notify_socket;  // relative to the temp directory
};

void PrintTo(const ConsoleCase& c, std::ostream* out) { *out << c.name; }

class ConsoleStart : public ::testing::TestWithParam<ConsoleCase> {};

TEST_P(ConsoleStart, WritesTheOneErrorLineAndExitsWithOne) {
  TempDir directory;
  std::optional<std::string> notify_socket;
  // Without a notify_socket the value stays nullopt, which removes NOTIFY_SOCKET from the
  // service's environment. With one, it names a path nothing is bound to.
  if (GetParam().notify_socket) notify_socket = (directory.path() / *GetParam().notify_socket).string();
  ServiceProcess service(service_executable(), GetParam().arguments, {{"NOTIFY_SOCKET", notify_socket}},
                         directory.path());
  ASSERT_TRUE(service.started()) << service_executable();
  EXPECT_TRUE(ended_with_exit_code(service.wait(), 1));
  EXPECT_EQ(service.standard_error(), console_error_line);
  EXPECT_EQ(service.standard_output(), "");
}

INSTANTIATE_TEST_SUITE_P(
    WithAndWithoutArguments, ConsoleStart,
    ::testing::Values(ConsoleCase{"NoArguments", {}, std::nullopt}, ConsoleCase{"Help", {"--help"}, std::nullopt},
                      ConsoleCase{"OddArguments", {"install", "with space", "", "\xff"}, std::nullopt},
                      // A notify socket that cannot be reached is no control manager either.
                      ConsoleCase{"UnreachableNotifySocket", {}, "no-such-socket"},
                      ConsoleCase{"UnreachableNotifySocketAndArguments", {"run"}, "no-such-socket"}),
    [](const auto& info) { return info.param.name; });

// The service under the test's control manager, with a record file for the programs it launches.
class UnderControlManager : public ::testing::Test {
 protected:
  // Launched programs may outlive the service, and StopRequest expects them to, so they are killed
  // here.
  void TearDown() override {
    for (pid_t pid : launched_) ::kill(pid, SIGKILL);
  }

  void start_service() {
    service_.emplace(service_executable(), std::vector<std::string>{},
                     Environment{{"NOTIFY_SOCKET", notify_.path().string()},
                                 {"NORVEXA_SAMPLE_RECORD", record_.string()}},
                     directory_.path());
    ASSERT_TRUE(service_->started()) << service_executable();
    // The service must report readiness before anything talks to its control port.
    EXPECT_EQ(notify_.receive(), "READY=1");
  }

  // Starts the sample program through the service; its pid from the record it writes.
  std::optional<pid_t> launch_sample(const std::string& arg) {
    // Removing the old record first keeps a launch that writes nothing from being read as the
    // previous program's pid.
    fs::remove(record_);
    const auto reply = exchange("POST", "/start",
                                "{\"path\":" + json_text(sample_program().string()) + ",\"arg\":" + json_text(arg) + "}",
                                "application/json");
    EXPECT_TRUE(reply && reply->status == 200 && reply->body.empty()) << (reply ? reply->body : "no reply");
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!fs::exists(record_) && std::chrono::steady_clock::now() < give_up) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const std::string record = read_file(record_);
    if (!record.starts_with("pid ")) return std::nullopt;
    // The pid is recorded for TearDown as soon as it is parsed, so it is killed even if a later
    // assertion fails.
    const pid_t pid = std::stoi(record.substr(4));
    launched_.push_back(pid);
    return pid;
  }

  // This is declared first so the members below can use its path. It is destroyed last, after
  // service_ has been killed and collected.
  TempDir directory_;
  NotifySocket notify_{directory_.path() / "notify"};
  fs::path record_ = directory_.path() / "record";
  // This stays empty until start_service, so a test can set up first, for example by holding the
  // port.
  std::optional<ServiceProcess> service_;
  std::vector<pid_t> launched_;
};

TEST_F(UnderControlManager, ServesPingStartAndStopAndIgnoresParamChange) {
  start_service();
  const auto ping = exchange("GET", "/ping");
  ASSERT_TRUE(ping);
  EXPECT_EQ(ping->status, 200u);
  EXPECT_EQ(ping->content_type, "text/plain; charset=utf-8");
  EXPECT_EQ(ping->body, sha256_hex(sample_program()));

  const auto pid = launch_sample("first argument");
  ASSERT_TRUE(pid);
  EXPECT_TRUE(is_alive(*pid));
  // The service blocks its control signals; the program it launches must not inherit that.
  EXPECT_EQ(status_field(*pid, "SigBlk"), "0000000000000000");

  // SIGHUP must change nothing: the service keeps serving, and the launched program keeps running.
  service_->signal(SIGHUP);
  const auto after_param_change = exchange("GET", "/ping");
  EXPECT_TRUE(after_param_change && after_param_change->status == 200);
  EXPECT_TRUE(service_->running());
  EXPECT_TRUE(is_alive(*pid));

  const auto stop = exchange("POST", "/stop");
  ASSERT_TRUE(stop);
  EXPECT_EQ(stop->status, 200u);
  EXPECT_EQ(stop->body, "");
  EXPECT_FALSE(is_alive(*pid));  // stop replies only once the program has ended

  // Nothing in normal operation reaches the console.
  EXPECT_TRUE(service_->running());
  EXPECT_EQ(service_->standard_output(), "");
  EXPECT_EQ(service_->standard_error(), "");
}

class StopRequest : public UnderControlManager, public ::testing::WithParamInterface<int> {};

TEST_P(StopRequest, EndsTheServiceWithZeroAndLeavesTheLaunchedProgramRunning) {
  start_service();
  const auto pid = launch_sample("kept");
  ASSERT_TRUE(pid);
  // SIGTERM and SIGINT each end the service with exit code 0 without ending the program it
  // launched.
  service_->signal(GetParam());
  EXPECT_TRUE(ended_with_exit_code(service_->wait(), 0));
  EXPECT_TRUE(is_alive(*pid));
  EXPECT_EQ(service_->standard_output(), "");
  EXPECT_EQ(service_->standard_error(), "");
}

INSTANTIATE_TEST_SUITE_P(BySignal, StopRequest, ::testing::Values(SIGTERM, SIGINT),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

TEST_F(UnderControlManager, ReportsRunningThenEndsAbnormallyWhenThePortIsTaken) {
  // Taking the control port first lets the service still report ready, then fail to bind, so it
  // must die by a signal with the bind error on stderr.
  PortHolder holder(47890);
  ASSERT_TRUE(holder.holds());
  start_service();
  const auto status = service_->wait();
  ASSERT_TRUE(status);
  EXPECT_TRUE(WIFSIGNALED(*status));
  const std::string error = service_->standard_error();
  EXPECT_TRUE(error.starts_with("error binding to 127.0.0.1:47890: error creating server listener: ")) << error;
  EXPECT_TRUE(error.ends_with(" (os error 98)\n")) << error;
  EXPECT_EQ(service_->standard_output(), "");
}

}  // namespace
}  // namespace norvexa::test
