/*
 * Makes a uniquely named directory with mkdtemp, writes plain or sparse files inside it, and
 * removes the whole tree on destruction.
 */
#include "support/temp_dir.hpp"

#include <stdlib.h>

#include <fstream>
#include <stdexcept>

namespace norvexa::test {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "norvexa-test-XXXXXX").string();
  // mkdtemp fills in the trailing XXXXXX in place, so pattern becomes the created path.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot create a temporary directory");
  root_ = pattern;
}

TempDir::~TempDir() {
  // The error_code overload keeps remove_all from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(root_, ignored);
}

std::string TempDir::write(std::string_view name, std::string_view text) const {
  std::ofstream(path(name), std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
  return path(name).string();
}

std::string TempDir::sparse(std::string_view name, std::uint64_t size) const {
  std::ofstream(path(name), std::ios::binary).flush();
  std::filesystem::resize_file(path(name), size);
  return path(name).string();
}

}  // namespace norvexa::test
