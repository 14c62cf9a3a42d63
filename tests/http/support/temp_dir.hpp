#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace norvexa::http_test {

// A fresh directory removed with everything in it when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  std::filesystem::path path(const std::string& name) const { return root_ / name; }
  // Writes `text` to a new file and gives its path.
  std::string write(const std::string& name, const std::string& text) const;
  // A file of `size` zero bytes that takes no disk space.
  std::string sparse(const std::string& name, std::uint64_t size) const;

 private:
  std::filesystem::path root_;
};

}  // namespace norvexa::http_test
