#pragma once

#include <netinet/in.h>

namespace norvexa::test {

// 127.0.0.1:`port`; port 0 lets bind choose one.
sockaddr_in loopback_address(unsigned short port = 0);

// A blocking, close-on-exec TCP connection to 127.0.0.1:`port`, or -1 with errno set.
int connect_to_loopback(unsigned short port);

}  // namespace norvexa::test
