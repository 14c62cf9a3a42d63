#pragma once

#include <nghttp2/nghttp2.h>

#include "service/hub/http2_stream.hpp"

namespace norvexa::hub {

class Http2Connection;

// Makes the server session for `connection` (its user data) and submits the server's
// SETTINGS and connection window. Returns nullptr when nghttp2 cannot make it.
nghttp2_session* new_http2_server_session(Http2Connection& connection);

// Feeds the stream's reply body to nghttp2 frame by frame; the stream must outlive it.
nghttp2_data_provider reply_body_provider(Http2Stream& stream);

}  // namespace norvexa::hub
