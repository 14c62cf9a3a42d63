/*
 * Builds a curl command line from fixed flags, the caller's options and the URL, runs it through
 * run_process, and parses the printed head and body with parse_curl_output, throwing with the
 * whole command when curl exits nonzero.
 */
#include "http/support/curl.hpp"

#include <stdexcept>

#include "http/support/process_output.hpp"

namespace norvexa::http_test {

HttpReply curl(const std::vector<std::string>& options, const std::string& url) {
  std::vector<std::string> argv{"curl", "-s", "-i", "--path-as-is", "--max-time", "120"};
  argv.insert(argv.end(), options.begin(), options.end());
  argv.push_back(url);
  const auto output = run_process(argv);
  if (output.exit_code != 0) {
    std::string command;
    for (const auto& arg : argv) command += " " + arg;
    throw std::runtime_error("curl ended with " + std::to_string(output.exit_code) + ":" + command);
  }
  return parse_curl_output(output.text);
}

}  // namespace norvexa::http_test
