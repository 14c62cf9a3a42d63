/*
 * Makes a directory named after the process id under the temporary directory, and removes it
 * recursively on destruction, ignoring errors.
 */
#include "scratch_dir.hpp"

#include <unistd.h>

#include <string>

namespace norvexa::bench {

ScratchDir::ScratchDir()
    : path_(std::filesystem::temp_directory_path() / ("norvexa-bench-" + std::to_string(::getpid()))) {
  std::filesystem::create_directories(path_);
}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace norvexa::bench
