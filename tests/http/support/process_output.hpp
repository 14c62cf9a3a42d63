#pragma once

#include <string>
#include <vector>

namespace norvexa::http_test {

struct ProcessOutput {
  int exit_code = -1;
  std::string text;  // everything written on standard output
};

// Runs a program (looked up in PATH) to its end and collects its standard output.
ProcessOutput run_process(const std::vector<std::string>& argv);

// Reads up to and without the next line feed; throws when none comes within a minute.
std::string read_line(int fd);

}  // namespace norvexa::http_test
