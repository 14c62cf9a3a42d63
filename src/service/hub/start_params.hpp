#pragma once

#include <string>

namespace norvexa::hub {

// The start request's record: the program to launch and its one argument, both UTF-8
// exactly as decoded (escapes resolved, nothing trimmed; U+0000 may occur).
struct StartParams {
  std::string path;
  std::string arg;

  friend bool operator==(const StartParams&, const StartParams&) = default;
};

}  // namespace norvexa::hub
