// Serves the control API from a test process: the route table, the listener and the
// runtime as the service wires them, on a port of the caller's choice.
//
//   control_api_test_server [--port N] [--digest HEX] [--workers N] [--max-open-files N]
//
// Prints "listening <port>" on standard output once the port is bound. Without --digest
// the approved digest is that of the file named by NORVEXA_SAMPLE_PROGRAM.
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>

#include "service/hub/control_listener.hpp"
#include "service/hub/digest_check.hpp"
#include "service/hub/route_table.hpp"
#include "service/hub/runtime.hpp"

namespace {

using namespace norvexa::hub;

struct Options {
  unsigned short port = 0;
  std::string digest;
  unsigned workers = logical_processor_count();
  std::optional<rlim_t> max_open_files;
};

std::optional<Options> parse_options(int argc, char** argv) {
  Options options;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string_view name = argv[i];
    const char* value = argv[i + 1];
    if (name == "--port") {
      options.port = static_cast<unsigned short>(std::stoul(value));
    } else if (name == "--digest") {
      options.digest = value;
    } else if (name == "--workers") {
      options.workers = static_cast<unsigned>(std::stoul(value));
    } else if (name == "--max-open-files") {
      options.max_open_files = std::stoul(value);
    } else {
      return std::nullopt;
    }
  }
  if (argc % 2 == 0) return std::nullopt;
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  auto options = parse_options(argc, argv);
  if (!options) {
    std::cerr << "usage: " << argv[0] << " [--port N] [--digest HEX] [--workers N] [--max-open-files N]\n";
    return 2;
  }
  if (options->max_open_files) {
    const rlimit limit{*options->max_open_files, *options->max_open_files};
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) {
      std::perror("setrlimit");
      return 1;
    }
  }
  if (options->digest.empty()) {
    const char* sample = std::getenv("NORVEXA_SAMPLE_PROGRAM");
    options->digest = sample ? file_digest_text(sample) : std::string();
  }

  boost::asio::io_context service_thread;
  Runtime runtime(options->workers);
  const RouteTable routes(options->digest, runtime.blocking().get_executor());
  const boost::asio::ip::tcp::endpoint endpoint(boost::asio::ip::make_address_v4("127.0.0.1"), options->port);
  boost::asio::co_spawn(service_thread,
                        serve_control_api(routes, runtime, endpoint,
                                          [](const boost::asio::ip::tcp::endpoint& bound) {
                                            std::cout << "listening " << bound.port() << std::endl;
                                          }),
                        boost::asio::detached);
  service_thread.run();
  return 0;
}
