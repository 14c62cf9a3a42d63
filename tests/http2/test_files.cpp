#include "test_files.hpp"

#include <unistd.h>

#include <fstream>
#include <random>

namespace norvexa::test {
namespace {

std::string json_string(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

}  // namespace

ScratchDirectory::ScratchDirectory() {
  std::random_device random;
  path_ = std::filesystem::temp_directory_path() /
          ("norvexa-http2-" + std::to_string(::getpid()) + "-" + std::to_string(random()));
  std::filesystem::create_directories(path_);
}

ScratchDirectory::~ScratchDirectory() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path ScratchDirectory::write(const std::string& name, const std::string& content) const {
  const auto where = file(name);
  std::ofstream(where, std::ios::binary) << content;
  return where;
}

std::string start_body(const std::string& path, const std::string& arg, const std::string& padding) {
  std::string body = "{\"path\":" + json_string(path) + ",\"arg\":" + json_string(arg);
  if (!padding.empty()) body += ",\"padding\":" + json_string(padding);
  return body + "}";
}

}  // namespace norvexa::test
