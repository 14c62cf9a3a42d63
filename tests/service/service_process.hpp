#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"

namespace norvexa::test {

// A run of the service executable with its standard output and error caught in files.
// Killed and collected on destruction if it is still running.
class ServiceProcess {
 public:
  // `environment` changes the test's own environment: a value sets, nullopt removes.
  ServiceProcess(const std::filesystem::path& executable, const std::vector<std::string>& arguments,
                 const std::map<std::string, std::optional<std::string>>& environment,
                 const std::filesystem::path& output_directory);
  ~ServiceProcess();
  ServiceProcess(const ServiceProcess&) = delete;
  ServiceProcess& operator=(const ServiceProcess&) = delete;

  bool started() const { return pid_ > 0; }
  void signal(int number) const;
  // True while the process has not ended (it is not collected by this call).
  bool running() const;
  // The wait status once the process has ended; nullopt if it is still running after `limit`.
  std::optional<int> wait(std::chrono::seconds limit = std::chrono::seconds(60));

  std::string standard_output() const;
  std::string standard_error() const;

 private:
  pid_t pid_ = -1;
  std::filesystem::path stdout_path_;
  std::filesystem::path stderr_path_;
};

// The service executable under test, from the build.
std::filesystem::path service_executable();

std::string read_file(const std::filesystem::path& path);

}  // namespace norvexa::test
