#pragma once

#include <string>
#include <vector>

#include "http/support/http_reply.hpp"

namespace norvexa::http_test {

// Runs curl quietly with -i and the given options against `url`, and parses what it printed.
// The target goes out as written (--path-as-is).
HttpReply curl(const std::vector<std::string>& options, const std::string& url);

}  // namespace norvexa::http_test
