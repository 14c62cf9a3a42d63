/*
 * Copies the manager's UTF-16 start arguments into UTF-8 strings, and ends the process through
 * fail_fast on a null pointer.
 */
#include "service/windows/start_arguments.hpp"

#include "platform/fail_fast.hpp"
#include "service/windows/text_encoding.hpp"

namespace norvexa::service {

std::vector<std::string> start_arguments(std::uint32_t argc, char16_t** argv) {
  // When argc is zero, a null argv is accepted, since no entry is read.
  if (argc != 0 && argv == nullptr) platform::fail_fast("the service start arguments are a null pointer");
  std::vector<std::string> arguments;
  arguments.reserve(argc);
  for (std::uint32_t i = 0; i < argc; ++i) {
    if (argv[i] == nullptr) {
      platform::fail_fast("service start argument " + std::to_string(i) + " is a null pointer");
    }
    arguments.push_back(utf8_from_utf16(argv[i]));
  }
  return arguments;
}

}  // namespace norvexa::service
