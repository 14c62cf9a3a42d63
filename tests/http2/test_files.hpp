#pragma once

#include <filesystem>
#include <string>

namespace norvexa::test {

// A directory of its own under the system's temporary directory, removed with its files.
class ScratchDirectory {
 public:
  ScratchDirectory();
  ~ScratchDirectory();
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  std::filesystem::path file(const std::string& name) const { return path_ / name; }
  std::filesystem::path write(const std::string& name, const std::string& content) const;

 private:
  std::filesystem::path path_;
};

// The JSON start request for `path` and `arg`, with `padding` as an unknown member when given.
std::string start_body(const std::string& path, const std::string& arg, const std::string& padding = {});

}  // namespace norvexa::test
