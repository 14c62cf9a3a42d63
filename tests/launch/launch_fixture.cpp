/*
 * Provides helpers for the launch tests: reading and writing files, a one-shot SHA-256 as
 * lowercase hexadecimal, parsing the record the sample program writes, and listing this process's
 * children through /proc. Children are found by scanning every numeric /proc entry and keeping
 * those whose parent pid is this process, together with their state letter so that zombies can be
 * seen. end_all_children signals each child, then polls the listing until it is empty or 30
 * seconds have passed.
 */
#include "launch/launch_fixture.hpp"

#include <dirent.h>
#include <openssl/evp.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace norvexa::launch_test {
namespace {

// Every wait is bounded by patience and polls at poll_interval, so a wait makes at most about 6000
// polls.
constexpr auto patience = std::chrono::seconds(30);
constexpr auto poll_interval = std::chrono::milliseconds(5);

std::string unhex(std::string_view text) {
  std::string out;
  // Two hex digits make one byte, and an odd trailing digit is dropped, so a 5-digit text yields 2
  // bytes. A character that is not a hex digit makes stoi throw.
  for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
    out += static_cast<char>(std::stoi(std::string(text.substr(i, 2)), nullptr, 16));
  }
  return out;
}

// Each line holds a key and a value. argv lines may repeat and accumulate in order, and fds holds
// comma-separated numbers.
std::optional<SampleRecord> parse_record(const std::string& text) {
  SampleRecord record;
  std::istringstream lines(text);
  std::string key, value;
  while (lines >> key) {
    std::getline(lines, value);
    // Only the single space left after the key is removed, so the value keeps any later spaces.
    if (!value.empty() && value.front() == ' ') value.erase(0, 1);
    if (key == "pid") record.pid = static_cast<pid_t>(std::stol(value));
    if (key == "argv") record.argv.push_back(unhex(value));
    if (key == "cwd") record.cwd = unhex(value);
    if (key == "stdout_null") record.stdout_null = value == "1";
    if (key == "stderr_null") record.stderr_null = value == "1";
    if (key == "marker") record.marker = unhex(value);
    if (key == "fds") {
      std::istringstream numbers(value);
      for (std::string fd; std::getline(numbers, fd, ',');) record.fds.push_back(std::stoi(fd));
    }
  }
  // A record whose pid is still 0 after parsing counts as no record.
  if (record.pid == 0) return std::nullopt;
  return record;
}

std::optional<ChildState> read_state(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // The process name in parentheses may itself contain spaces or ')', so the last ')' marks its
  // end, and the state letter and parent pid follow it. A process that has vanished reads as empty
  // text and gives nullopt here.
  const std::size_t name_end = text.rfind(')');
  if (name_end == std::string::npos) return std::nullopt;
  std::istringstream rest(text.substr(name_end + 1));
  char state = 0;
  pid_t parent = 0;
  rest >> state >> parent;
  // Only direct children of this process are reported.
  if (parent != ::getpid()) return std::nullopt;
  return ChildState{pid, state};
}

}  // namespace

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const std::filesystem::path& path, std::string_view bytes,
                std::filesystem::perms perms) {
  {
    // The inner scope closes the stream before the permissions change, and that change replaces
    // the file's mode bits entirely.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
  }
  std::filesystem::permissions(path, perms);
}

std::string sha256_hex(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1) {
    throw std::runtime_error("one-shot SHA-256 failed");
  }
  static constexpr char digits[] = "0123456789abcdef";
  std::string text;
  for (unsigned int i = 0; i < length; ++i) {
    // The high nibble comes before the low one, so a 32-byte digest gives 64 lowercase characters.
    text += digits[digest[i] >> 4];
    text += digits[digest[i] & 15];
  }
  return text;
}

std::string sample_program_bytes() {
  const char* path = std::getenv("NORVEXA_SAMPLE_PROGRAM");
  // An empty path is treated like an unset one.
  if (path == nullptr || *path == '\0') throw std::runtime_error("NORVEXA_SAMPLE_PROGRAM is not set");
  std::string bytes = read_file(path);
  // An empty file throws the same way as a file that cannot be read.
  if (bytes.empty()) throw std::runtime_error(std::string("cannot read the sample program ") + path);
  return bytes;
}

std::optional<SampleRecord> wait_for_record(const std::filesystem::path& path) {
  const auto deadline = std::chrono::steady_clock::now() + patience;
  while (std::chrono::steady_clock::now() < deadline) {
    // The record is parsed as soon as the path exists. nullopt is returned only after patience
    // runs out.
    if (std::filesystem::exists(path)) return parse_record(read_file(path));
    std::this_thread::sleep_for(poll_interval);
  }
  return std::nullopt;
}

std::vector<ChildState> children_of_this_process() {
  std::vector<ChildState> children;
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) throw std::runtime_error("cannot list /proc");
  while (dirent* entry = ::readdir(proc)) {
    char* end = nullptr;
    const long pid = std::strtol(entry->d_name, &end, 10);
    // This skips entries that are not wholly a positive number, such as "self".
    if (*end != '\0' || pid <= 0) continue;
    if (auto state = read_state(static_cast<pid_t>(pid))) children.push_back(*state);
  }
  ::closedir(proc);
  return children;
}

bool is_child_of_this_process(pid_t pid) { return read_state(pid).has_value(); }

std::vector<ChildState> end_all_children() {
  for (const ChildState& child : children_of_this_process()) {
    // Pinned by a pidfd, then confirmed still ours: a pid collected meanwhile and reused by
    // someone else is never signalled.
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, child.pid, 0U));
    // A pid that can no longer be opened is skipped.
    if (pidfd < 0) continue;
    if (is_child_of_this_process(child.pid)) (void)::syscall(SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0U);
    ::close(pidfd);
  }
  const auto deadline = std::chrono::steady_clock::now() + patience;
  std::vector<ChildState> left = children_of_this_process();
  // Zombies still appear in the listing, so this loop ends early only once every child has also
  // been reaped. Whatever remains at the deadline is returned.
  while (!left.empty() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(poll_interval);
    left = children_of_this_process();
  }
  return left;
}

}  // namespace norvexa::launch_test
