// The HTTP/2 side of the control API driven by real clients (curl, h2load) with prior
// knowledge, against the test server on a loopback port.
#include <signal.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "service/hub/digest_check.hpp"
#include "test_files.hpp"
#include "test_server.hpp"

namespace norvexa::test {
namespace {

struct CurlReply {
  std::string status_line;
  std::map<std::string, std::string> headers;
  std::string body;
};

CurlReply parse_curl_reply(const std::string& output) {
  CurlReply reply;
  const auto head_end = output.find("\r\n\r\n");
  std::istringstream head(output.substr(0, head_end));
  std::getline(head, reply.status_line);
  for (std::string line; std::getline(head, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const auto colon = line.find(": ");
    if (colon != std::string::npos) reply.headers[line.substr(0, colon)] = line.substr(colon + 2);
  }
  while (!reply.status_line.empty() && (reply.status_line.back() == '\r' || reply.status_line.back() == ' ')) {
    reply.status_line.pop_back();
  }
  if (head_end != std::string::npos) reply.body = output.substr(head_end + 4);
  return reply;
}

// One request through curl with prior knowledge; the body travels in a file so any byte
// survives, and an absent content type is removed from what curl would add.
CurlReply curl(const TestServer& server, const TempDir& scratch, const std::string& method,
               const std::string& path, const std::optional<std::string>& content_type, const std::string& body) {
  // curl waits for the announced body unless it knows the request is a HEAD; the time limit
  // only turns a hang into a failure.
  std::string command = "curl -sS --max-time 120 --http2-prior-knowledge -i " + (method == "HEAD" ? "-I" : "-X " + method);
  command += " -H 'content-type:" + (content_type ? " " + *content_type : std::string()) + "'";
  if (!body.empty() || method == "POST") command += " --data-binary @" + scratch.write("body", body);
  return parse_curl_reply(run_command(command + " '" + server.url(path) + "'"));
}

std::string approved_digest() { return hub::file_digest_text(required_environment("NORVEXA_SAMPLE_PROGRAM")); }

void expect_text_reply(const CurlReply& reply, int status, const std::string& body) {
  EXPECT_EQ(reply.status_line, "HTTP/2 " + std::to_string(status));
  EXPECT_EQ(reply.headers.count("content-type") ? reply.headers.at("content-type") : "", "text/plain; charset=utf-8");
  EXPECT_EQ(reply.headers.count("content-length") ? reply.headers.at("content-length") : "",
            std::to_string(body.size()));
  const std::regex http_date(R"([A-Z][a-z]{2}, \d{2} [A-Z][a-z]{2} \d{4} \d{2}:\d{2}:\d{2} GMT)");
  EXPECT_TRUE(std::regex_match(reply.headers.count("date") ? reply.headers.at("date") : "", http_date));
  EXPECT_EQ(reply.body, body);
}

TEST(Http2RealClients, RepliesAndRefusalsCarryExactStatusHeadersAndBody) {
  struct Case {
    std::string method, path;
    std::optional<std::string> content_type;
    std::string body;
    int status;
    std::string reply;
  };
  const std::string digest = approved_digest();
  ASSERT_EQ(digest.size(), 64u);
  const Case cases[] = {
      {"GET", "/ping", std::nullopt, "", 200, digest},
      {"GET", "/stop", std::nullopt, "", 405, "HTTP method not allowed"},
      {"HEAD", "/ping", std::nullopt, "", 405, ""},
      {"POST", "/start", "text/plain", "{}", 415, "The request's content-type is not supported"},
      {"POST", "/start", std::nullopt, "{}", 400,
       "Request body deserialize error: missing field `path` at line 1 column 2"},
      {"POST", "/start", "application/json", "", 400,
       "Request body deserialize error: EOF while parsing a value at line 1 column 0"},
  };
  TestServer server;
  TempDir scratch;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method + " " + c.path);
    const auto reply = curl(server, scratch, c.method, c.path, c.content_type, c.body);
    if (c.method == "HEAD") {
      // The reply to HEAD announces the refusal's length but carries no body.
      EXPECT_EQ(reply.status_line, "HTTP/2 405");
      EXPECT_EQ(reply.headers.count("content-length") ? reply.headers.at("content-length") : "", "23");
      EXPECT_EQ(reply.body, "");
      continue;
    }
    expect_text_reply(reply, c.status, c.reply);
  }
}

TEST(Http2RealClients, StartsAndStopsTheSampleProgram) {
  TempDir scratch;
  const auto record = scratch.path("record");
  TestServer server({"NORVEXA_SAMPLE_RECORD=" + record.string()});
  const std::string sample = required_environment("NORVEXA_SAMPLE_PROGRAM");

  expect_text_reply(curl(server, scratch, "POST", "/start", "application/json", start_body(sample, "over h2")), 200,
                    "");
  // The program writes its record itself, a moment after it was launched.
  for (int i = 0; i < 6000 && !std::filesystem::exists(record); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::ifstream lines(record);
  std::string argument;
  long pid = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("pid ")) pid = std::stol(line.substr(4));
    if (line.starts_with("argv ")) argument = line.substr(5);  // the last one is the argument
  }
  ASSERT_GT(pid, 0);
  EXPECT_EQ(argument, "6f766572206832");  // "over h2" in hexadecimal
  EXPECT_EQ(::kill(static_cast<pid_t>(pid), 0), 0);

  expect_text_reply(curl(server, scratch, "POST", "/stop", "text/plain", "ignored"), 200, "");
  // The stop reply comes only once the program has ended and been reaped.
  errno = 0;
  EXPECT_EQ(::kill(static_cast<pid_t>(pid), 0), -1);
  EXPECT_EQ(errno, ESRCH);
}

TEST(Http2RealClients, MultiMegabyteBodyPassesTheWindowsAndDecodes) {
  TempDir scratch;
  TestServer server;
  const auto missing = scratch.path("missing").string();
  const std::string body = start_body(missing, "x", std::string(8 * 1024 * 1024, 'a'));
  ASSERT_GT(body.size(), 8u * 1024 * 1024);
  // The file does not exist, so its digest text is empty: the mismatch text proves the
  // whole body arrived and decoded.
  expect_text_reply(curl(server, scratch, "POST", "/start", "application/json", body), 200,
                    hub::digest_mismatch_text("", approved_digest()));
}

TEST(Http2RealClients, ManyConcurrentStreamsOnOneConnectionAreAllAnswered) {
  TestServer server;
  const auto output = run_command("h2load -n 400 -c 1 -m 50 '" + server.url("/ping") + "' 2>&1");
  std::smatch found;
  ASSERT_TRUE(std::regex_search(output, found, std::regex(R"(requests: (\d+) total, \d+ started, (\d+) done, (\d+) succeeded)")))
      << output;
  EXPECT_EQ(found[1], "400");
  EXPECT_EQ(found[2], "400");
  EXPECT_EQ(found[3], "400");
  EXPECT_NE(output.find("status codes: 400 2xx"), std::string::npos) << output;
  if (std::regex_search(output, found, std::regex(R"(finished in [^\n]*)"))) std::cout << "h2load /ping, 1 connection, 50 streams: " << found[0] << "\n";
}

}  // namespace
}  // namespace norvexa::test
