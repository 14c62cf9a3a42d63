#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace norvexa::test {

// A fresh directory of the test's own under the system's temporary directory, removed with
// everything in it when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return root_; }
  std::filesystem::path path(std::string_view name) const { return root_ / name; }
  std::filesystem::path operator/(std::string_view name) const { return root_ / name; }

  // Writes `text` to a new file and gives its path.
  std::string write(std::string_view name, std::string_view text) const;
  // A file of `size` zero bytes that takes no disk space.
  std::string sparse(std::string_view name, std::uint64_t size) const;

 private:
  std::filesystem::path root_;
};

}  // namespace norvexa::test
