#pragma once

#include <string>

#include "support/temp_dir.hpp"

namespace norvexa::test {

// The JSON start request for `path` and `arg`, with `padding` as an unknown member when given.
std::string start_body(const std::string& path, const std::string& arg, const std::string& padding = {});

}  // namespace norvexa::test
