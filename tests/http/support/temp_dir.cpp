/*
 * Creates a uniquely named directory under the system temporary path, removes it recursively on
 * destruction without throwing, and creates files inside it.
 */
#include "http/support/temp_dir.hpp"

#include <stdlib.h>

#include <fstream>
#include <stdexcept>

namespace norvexa::http_test {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "control-api-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  root_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(root_, ignored);
}

std::string TempDir::write(const std::string& name, const std::string& text) const {
  std::ofstream(path(name), std::ios::binary) << text;
  return path(name).string();
}

std::string TempDir::sparse(const std::string& name, std::uint64_t size) const {
  std::ofstream(path(name), std::ios::binary).flush();
  // resize_file extends the empty file without writing data, leaving a hole where the file system
  // supports it.
  std::filesystem::resize_file(path(name), size);
  return path(name).string();
}

}  // namespace norvexa::http_test
