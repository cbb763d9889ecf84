// A program for the process tests: it writes what it was started with (its
// arguments, environment, open descriptors and where its standard streams
// go) to the file named by MV_CHILD_REPORT, as records ending in a NUL.
#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

int main(int argc, char** argv) {
  std::vector<std::string> records;
  for (int i = 0; i < argc; ++i) records.push_back("arg:" + std::string(argv[i]));
  for (char** entry = environ; *entry; ++entry) records.push_back("env:" + std::string(*entry));
  if (DIR* fds = opendir("/proc/self/fd")) {
    while (dirent* entry = readdir(fds)) {
      const std::string name = entry->d_name;
      if (name == "." || name == ".." || std::atoi(name.c_str()) == dirfd(fds)) continue;
      records.push_back("fd:" + name);
    }
    closedir(fds);
  }
  for (int fd = 0; fd <= 2; ++fd) {
    char target[4096] = {};
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t size = readlink(link.c_str(), target, sizeof target - 1);
    records.push_back("std" + std::to_string(fd) + ":" + (size < 0 ? std::string("closed") : std::string(target)));
  }
  const char* report = std::getenv("MV_CHILD_REPORT");
  if (!report) return 2;
  FILE* out = std::fopen(report, "wb");
  if (!out) return 3;
  for (const std::string& record : records) std::fwrite(record.c_str(), 1, record.size() + 1, out);
  return std::fclose(out) == 0 ? 0 : 4;
}
