#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace norvexa::hub {

// The path of a request target as received: no decoding, no normalising, the query cut
// off. A target in absolute form contributes only its path; nothing when that is empty.
std::optional<std::string_view> request_path(std::string_view target);

// Where matching starts in a request path: past a leading "/", if any.
std::size_t initial_path_position(std::string_view path);

// The segment test: the bytes of `path` from `position` up to the next "/" (or the end)
// must equal `segment` exactly. On a pass gives the position after the segment and the
// "/" that ended it; on a failure nothing.
std::optional<std::size_t> match_segment(std::string_view path, std::size_t position, std::string_view segment);

}  // namespace norvexa::hub
