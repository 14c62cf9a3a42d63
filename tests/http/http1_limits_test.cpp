// The control API at its limits: large and endless bodies, clients that give up, slow
// requests beside fast ones, and running out of descriptors.
#include <dirent.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "http/support/curl.hpp"
#include "http/support/raw_connection.hpp"
#include "http/support/server_process.hpp"
#include "support/temp_dir.hpp"
#include "service/hub/digest_check.hpp"

namespace norvexa::http_test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Waits for `condition`, giving up only after a generous time so a fault fails instead of hanging.
template <class Condition>
bool eventually(Condition condition) {
  const auto give_up = Clock::now() + 120s;
  while (!condition()) {
    if (Clock::now() > give_up) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

std::string start_record(const std::string& path, const std::string& arg = "a", const std::string& padding = "") {
  return R"({"path":")" + path + R"(","arg":")" + arg + R"(","padding":")" + padding + R"("})";
}

std::string hex(const std::string& text) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : text) out += {digits[c >> 4], digits[c & 15]};
  return out;
}

// The values of the sample program's record lines that start with `key`.
std::vector<std::string> record_values(const std::string& record_path, const std::string& key) {
  std::ifstream file(record_path);
  std::vector<std::string> values;
  std::string line;
  while (std::getline(file, line)) {
    if (line.rfind(key + " ", 0) == 0) values.push_back(line.substr(key.size() + 1));
  }
  return values;
}

std::string record_value(const std::string& record_path, const std::string& key) {
  const auto values = record_values(record_path, key);
  return values.empty() ? std::string() : values.front();
}

bool process_exists(pid_t pid) { return ::kill(pid, 0) == 0 || errno != ESRCH; }

// Descriptors numbered below `limit`: those the process can still get are the ones missing.
std::size_t open_descriptors(pid_t pid, std::size_t limit) {
  std::size_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd")) {
    count += std::stoul(entry.path().filename().string()) < limit;
  }
  return count;
}

std::size_t open_sockets(pid_t pid) {
  std::size_t count = 0;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd")) {
    count += std::filesystem::read_symlink(entry.path(), error).string().rfind("socket:", 0) == 0;
  }
  return count;
}

TEST(ControlApiLimits, StartsAndStopsTheSampleProgramOverHttp1) {
  test::TempDir files;
  const std::string record = files.path("record").string();
  ServerProcess server({}, {"NORVEXA_SAMPLE_RECORD=" + record});
  const std::vector<std::string> json{"-H", "Content-Type: application/json", "--data-binary"};
  for (const std::string version : {"--http1.0", "--http1.1"}) {
    SCOPED_TRACE(version);
    std::filesystem::remove(record);
    auto options = json;
    const std::string arg = "first argument " + version;
    options.insert(options.end(), {start_record(sample_program_path(), arg), version});
    const auto started = curl(options, server.url("/start"));
    EXPECT_EQ(started.status, 200u);
    EXPECT_EQ(started.body, "");
    ASSERT_TRUE(eventually([&] { return std::filesystem::exists(record); }));
    EXPECT_EQ(record_values(record, "argv").back(), hex(arg));
    EXPECT_EQ(record_value(record, "fds"), "0,1,2");  // neither the listener nor a connection
    const pid_t pid = std::stoi(record_value(record, "pid"));
    EXPECT_TRUE(process_exists(pid));

    const auto stopped = curl({"-X", "POST", version}, server.url("/stop"));
    EXPECT_EQ(stopped.status, 200u);
    EXPECT_EQ(stopped.header("content-length"), "0");
    EXPECT_FALSE(process_exists(pid));
  }
}

TEST(ControlApiLimits, MultiMegabyteBodiesArriveWhole) {
  test::TempDir files;
  ServerProcess server;
  const std::string other = files.write("other", "some other program");
  const std::string body = files.write("body", start_record(other, "x", std::string(12 << 20, 'p')));
  const std::string mismatch = hub::digest_mismatch_text(hub::file_digest_text(other), sample_program_digest());
  const std::vector<std::vector<std::string>> ways{
      {"--http1.1", "-H", "Transfer-Encoding: chunked"}, {"--http1.1"}, {"--http1.0"}, {"--http2-prior-knowledge"}};
  for (auto options : ways) {
    SCOPED_TRACE(options[0] + (options.size() > 1 ? " chunked" : ""));
    options.insert(options.end(), {"-H", "Content-Type: application/json", "--data-binary", "@" + body});
    const auto reply = curl(options, server.url("/start"));
    EXPECT_EQ(reply.status, 200u);
    EXPECT_EQ(reply.body, mismatch);
  }
}

TEST(ControlApiLimits, BodyBeyond64MiBIsRefusedAndTheServerGoesOn) {
  test::TempDir files;
  ServerProcess server;
  // Well beyond the limit, so that what is left unread cannot be skipped to keep the connection.
  const std::string body = files.write("body", start_record("x", "y", std::string(66 << 20, 'p')));
  for (const bool chunked : {true, false}) {
    SCOPED_TRACE(chunked ? "chunked" : "content-length");
    std::vector<std::string> options{"--http1.1", "-H", "Content-Type: application/json", "--data-binary",
                                     "@" + body};
    if (chunked) options.insert(options.end(), {"-H", "Transfer-Encoding: chunked"});
    const auto reply = curl(options, server.url("/start"));
    EXPECT_EQ(reply.status, 400u);
    EXPECT_EQ(reply.body.rfind("Request body read error: ", 0), 0u) << reply.body;
    EXPECT_NE(reply.body.find("67108864"), std::string::npos) << reply.body;
    EXPECT_EQ(reply.header("connection"), "close");
  }
  EXPECT_EQ(curl({}, server.url("/ping")).body, sample_program_digest());
}

TEST(ControlApiLimits, ClientThatDropsMidBodyLeavesTheProgramAndTheServerAlone) {
  test::TempDir files;
  const std::string record = files.path("record").string();
  ServerProcess server({}, {"NORVEXA_SAMPLE_RECORD=" + record});
  const std::string start = start_record(sample_program_path());
  ASSERT_EQ(curl({"-H", "Content-Type: application/json", "--data-binary", start}, server.url("/start")).status, 200u);
  ASSERT_TRUE(eventually([&] { return std::filesystem::exists(record); }));
  const pid_t pid = std::stoi(record_value(record, "pid"));

  const std::string head = "POST /start HTTP/1.1\r\nContent-Type: application/json\r\nContent-Length: " +
                           std::to_string(start.size()) + "\r\n\r\n";
  {
    RawConnection half_closed(server.port());
    half_closed.send(head + start.substr(0, start.size() / 2));
    half_closed.shutdown_send();
    EXPECT_EQ(half_closed.read_to_end(), "");  // no reply for a client that stopped sending
  }
  {
    RawConnection reset(server.port());
    reset.send(head + start.substr(0, start.size() / 2));
    reset.abort();
  }
  EXPECT_EQ(curl({}, server.url("/ping")).body, sample_program_digest());
  EXPECT_TRUE(process_exists(pid));
  EXPECT_EQ(curl({"-X", "POST"}, server.url("/stop")).status, 200u);
  EXPECT_FALSE(process_exists(pid));
}

TEST(ControlApiLimits, HalfClosedClientGetsNoReply) {
  test::TempDir files;
  ServerProcess server;
  const std::string large = files.sparse("large", 1ull << 30);
  const std::string body = start_record(large);
  RawConnection connection(server.port());
  connection.send("POST /start HTTP/1.1\r\nContent-Type: application/json\r\nContent-Length: " +
                  std::to_string(body.size()) + "\r\n\r\n" + body);
  connection.shutdown_send();  // long before the file is hashed
  EXPECT_EQ(connection.read_to_end(), "");
}

// Holds a program at the very end of its life: once ended, even by SIGKILL, it stops before
// it is gone until released, so whoever waits for it keeps waiting. Needs the right to trace
// the program (same user where ptrace is not restricted, or root).
class ExitHold {
 public:
  explicit ExitHold(pid_t pid) : pid_(pid), seized_(::ptrace(PTRACE_SEIZE, pid, 0, PTRACE_O_TRACEEXIT) == 0) {}
  ~ExitHold() { release(); }
  ExitHold(const ExitHold&) = delete;
  ExitHold& operator=(const ExitHold&) = delete;

  bool seized() const { return seized_; }
  // True once the program has been ended and is held.
  bool held() {
    int status = 0;
    return ::waitpid(pid_, &status, __WALL | WNOHANG) == pid_ && status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8));
  }
  void release() {
    if (seized_) ::ptrace(PTRACE_DETACH, pid_, 0, 0);
    seized_ = false;
  }

 private:
  pid_t pid_;
  bool seized_;
};

TEST(ControlApiLimits, PingIsAnsweredWhileEveryWorkerCarriesSlowRequests) {
  test::TempDir files;
  const std::string record = files.path("record").string();
  ServerProcess server({}, {"NORVEXA_SAMPLE_RECORD=" + record});
  const auto started = curl({"-H", "Content-Type: application/json", "--data-binary", start_record(sample_program_path())},
                            server.url("/start"));
  ASSERT_EQ(started.body, "");
  ASSERT_TRUE(eventually([&] { return std::filesystem::exists(record); }));
  const pid_t program = std::stoi(record_value(record, "pid"));
  ExitHold hold(program);
  if (!hold.seized()) GTEST_SKIP() << "tracing the launched program is not permitted here";

  // Half the slow requests are stops: the first ends the program and waits for it, which is
  // held; the others wait for the first. The other half are starts hashing a gigabyte.
  const unsigned slow_count = 4 * std::max(std::thread::hardware_concurrency(), 1u);
  std::vector<std::unique_ptr<RawConnection>> stops, starts;
  for (unsigned i = 0; i < slow_count / 2; ++i) {
    stops.push_back(std::make_unique<RawConnection>(server.port()));
    stops.back()->send("POST /stop HTTP/1.1\r\nContent-Length: 0\r\n\r\n");
  }
  ASSERT_TRUE(eventually([&] { return hold.held(); }));
  const std::string body = start_record(files.sparse("large", 1ull << 30));
  for (unsigned i = 0; i < slow_count / 2; ++i) {
    starts.push_back(std::make_unique<RawConnection>(server.port()));
    starts.back()->send("POST /start HTTP/1.1\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
  }

  for (int i = 0; i < 5; ++i) {
    RawConnection ping(server.port());
    const auto sent = Clock::now();
    ping.send("GET /ping HTTP/1.1\r\n\r\n");
    const auto reply = ping.read_reply();
    const auto latency = std::chrono::duration<double, std::milli>(Clock::now() - sent).count();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->body, sample_program_digest());
    unsigned slow_answered = 0;
    for (auto& connection : stops) slow_answered += connection->has_input_now();
    for (auto& connection : starts) slow_answered += connection->has_input_now();
    std::printf("ping %d answered in %.2f ms beside %u slow requests (%u of them answered)\n", i, latency, slow_count,
                slow_answered);
    // Hashing a gigabyte takes far longer than a ping, and the stops wait until the program
    // is released: with the slow work on the workers, ping would only come back after them.
    EXPECT_EQ(slow_answered, 0u);
  }

  hold.release();
  for (auto& connection : stops) {
    const auto reply = connection->read_reply();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 200u);
    EXPECT_EQ(reply->body, "");
  }
  for (auto& connection : starts) {
    const auto reply = connection->read_reply();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->body.rfind("The SHA256 hash of the program requesting execution is: ", 0), 0u) << reply->body;
  }
  EXPECT_FALSE(process_exists(program));
}

TEST(ControlApiLimits, AcceptingPausesWhileDescriptorsRunOutAndResumes) {
  constexpr std::size_t limit = 48;
  ServerProcess server({"--max-open-files", std::to_string(limit)});
  ASSERT_LT(open_descriptors(server.pid(), limit) + 10, limit);
  // Every code path the filling connections take runs once first: sanitizer builds check
  // types on first use with help of a pipe, which they cannot create once descriptors run out.
  for (int i = 0; i < 3; ++i) {
    RawConnection warm_up(server.port());
    warm_up.send("GET /ping HTTP/1.1\r\n\r\nGET /ping HTTP/1.1\r\nConnection: close\r\n\r\n");
    warm_up.read_to_end();
  }

  std::vector<std::unique_ptr<RawConnection>> connections;
  for (std::size_t i = 0; i < limit + 10; ++i) {
    connections.push_back(std::make_unique<RawConnection>(server.port()));
    connections.back()->send("GET /ping HTTP/1.1\r\n\r\n");
  }
  ASSERT_TRUE(eventually([&] { return open_descriptors(server.pid(), limit) == limit; }));
  const std::size_t accepted = open_sockets(server.pid()) - 1;  // all but the listener
  ASSERT_LT(accepted, connections.size());
  for (std::size_t i = 0; i < accepted; ++i) {
    const auto reply = connections[i]->read_reply();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 200u);
  }

  std::ifstream stat_before("/proc/" + std::to_string(server.pid()) + "/stat");
  std::this_thread::sleep_for(2s);
  std::ifstream stat_after("/proc/" + std::to_string(server.pid()) + "/stat");
  const auto cpu_ticks = [](std::ifstream& stat) {
    std::string field;
    unsigned long ticks = 0;
    for (int i = 1; stat >> field && i <= 15; ++i) {
      if (i >= 14) ticks += std::stoul(field);
    }
    return ticks;
  };
  std::printf("out of descriptors for 2 s: %lu clock ticks of CPU used\n",
              cpu_ticks(stat_after) - cpu_ticks(stat_before));

  connections.erase(connections.begin(), connections.begin() + static_cast<std::ptrdiff_t>(accepted));
  for (auto& connection : connections) {
    const auto reply = connection->read_reply();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 200u);
  }
  EXPECT_TRUE(server.running());
  EXPECT_EQ(server.stderr_text(), "");
}

}  // namespace
}  // namespace norvexa::http_test
