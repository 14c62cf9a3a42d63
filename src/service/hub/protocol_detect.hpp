#pragma once

#include <string_view>

namespace norvexa::hub {

// The 24 bytes an HTTP/2 client sends first when it knows the server speaks HTTP/2.
inline constexpr std::string_view http2_client_preface{"PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n", 24};

enum class PrefaceMatch {
  complete,  // the bytes start with the whole preface: HTTP/2
  mismatch,  // a byte differs: HTTP/1
  partial,   // every byte so far agrees, but the preface is not yet whole
};

// Decides at the first byte that differs, so that an HTTP/1 request shorter than the
// preface is never left waiting for bytes that will not come.
PrefaceMatch match_http2_preface(std::string_view bytes_read) noexcept;

}  // namespace norvexa::hub
