#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/temp_dir.hpp"

namespace norvexa::launch_test {

using test::TempDir;

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, std::string_view bytes,
                std::filesystem::perms perms = std::filesystem::perms(0644));

// One-shot SHA-256 of `bytes`, as 64 lowercase hexadecimal characters.
std::string sha256_hex(std::string_view bytes);

// The bytes of the project's sample program (named by NORVEXA_SAMPLE_PROGRAM).
std::string sample_program_bytes();

// What the sample program wrote about itself.
struct SampleRecord {
  pid_t pid = 0;
  std::vector<std::string> argv;
  std::string cwd;
  bool stdout_null = false;
  bool stderr_null = false;
  std::vector<int> fds;
  std::string marker;
};

// Waits (generously, only so that a broken launch cannot hang the test) for the record at
// `path` to appear, then reads it.
std::optional<SampleRecord> wait_for_record(const std::filesystem::path& path);

// The processes whose parent is this process, with their state letter ('Z' for a zombie).
struct ChildState {
  pid_t pid;
  char state;
};
std::vector<ChildState> children_of_this_process();
bool is_child_of_this_process(pid_t pid);

// Kills every child of this process and waits (generously) until all have been collected
// by whoever holds them. Returns the children still present at the end.
std::vector<ChildState> end_all_children();

}  // namespace norvexa::launch_test
