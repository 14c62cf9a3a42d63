/*
 * Builds JSON start-request bodies by hand, always with path and arg, and with padding only when
 * it is non-empty.
 */
#include "test_files.hpp"

namespace norvexa::test {
namespace {

std::string json_string(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    // Only quotes and backslashes get a backslash before them; every other byte, control
    // characters included, is copied unchanged.
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

}  // namespace

std::string start_body(const std::string& path, const std::string& arg, const std::string& padding) {
  std::string body = "{\"path\":" + json_string(path) + ",\"arg\":" + json_string(arg);
  if (!padding.empty()) body += ",\"padding\":" + json_string(padding);
  return body + "}";
}

}  // namespace norvexa::test
