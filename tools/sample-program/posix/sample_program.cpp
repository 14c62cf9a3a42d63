// A small program that runs until it is ended. When NORVEXA_SAMPLE_RECORD names a file, it
// first writes there what it received: its arguments, current directory, whether standard
// output and error are the null device, and which descriptors it holds. Texts are written
// in hexadecimal so that any byte survives. The record appears whole (written aside, then
// renamed into place).
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::string hex(const std::string& text) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : text) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

bool is_null_device(int fd) {
  struct stat of_fd {}, of_null {};
  return fstat(fd, &of_fd) == 0 && stat("/dev/null", &of_null) == 0 && S_ISCHR(of_fd.st_mode) &&
         of_fd.st_rdev == of_null.st_rdev;
}

std::string open_descriptors() {
  std::vector<int> fds;
  if (DIR* dir = opendir("/proc/self/fd")) {
    const int own = dirfd(dir);
    while (dirent* entry = readdir(dir)) {
      if (entry->d_name[0] == '.') continue;
      const int fd = std::atoi(entry->d_name);
      if (fd != own) fds.push_back(fd);
    }
    closedir(dir);
  }
  std::string out;
  for (int fd : fds) {
    if (!out.empty()) out += ',';
    out += std::to_string(fd);
  }
  return out;
}

void write_record(const char* where, int argc, char** argv) {
  std::string text = "pid " + std::to_string(getpid()) + "\nargc " + std::to_string(argc) + "\n";
  for (int i = 0; i < argc; ++i) text += "argv " + hex(argv[i]) + "\n";
  char cwd[PATH_MAX] = {};
  text += "cwd " + hex(getcwd(cwd, sizeof cwd) ? cwd : "") + "\n";
  text += "stdout_null " + std::to_string(is_null_device(1)) + "\n";
  text += "stderr_null " + std::to_string(is_null_device(2)) + "\n";
  text += "fds " + open_descriptors() + "\n";
  const char* marker = std::getenv("NORVEXA_SAMPLE_MARKER");
  text += "marker " + hex(marker ? marker : "") + "\n";

  const std::string aside = std::string(where) + ".part" + std::to_string(getpid());
  if (FILE* file = std::fopen(aside.c_str(), "w")) {
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
    std::rename(aside.c_str(), where);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (const char* where = std::getenv("NORVEXA_SAMPLE_RECORD"); where && *where) {
    write_record(where, argc, argv);
  }
  for (;;) pause();
}
