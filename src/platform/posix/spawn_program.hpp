#pragma once

#include <sys/types.h>

#include <string>

namespace norvexa::platform {

struct SpawnedProgram {
  int pidfd = -1;  // close-on-exec
  pid_t pid = 0;
  int error = 0;  // the system's error code when nothing was launched
};

// Runs the program file open at `program_fd` (not by name, so no rename can put another
// file in its place) with argv [argv0, arg], standard output and error on `out_fd` and
// `err_fd`, standard input, environment and current directory inherited, every other
// descriptor closed, signal dispositions at their defaults and no signal blocked. Returns
// once the program has replaced the child, or with the code that made it fail.
SpawnedProgram spawn_program(int program_fd, const std::string& argv0, const std::string& arg,
                             int out_fd, int err_fd) noexcept;

}  // namespace norvexa::platform
