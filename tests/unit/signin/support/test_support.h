// Small helpers of the sign-in tests: temporary folders, environment
// overrides and child processes with bounded waits.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace signin_test {

// A fresh private folder, removed with its content on destruction.
class TempDir {
 public:
  TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir();
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Sets (or, with nullopt, unsets) one variable and restores it afterwards.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, const std::optional<std::string>& value);
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;
  ~ScopedEnv();

 private:
  std::string name_;
  std::optional<std::string> saved_;
};

// Runs a program (found on PATH, no shell) with `input` on its standard input,
// waits at most `timeout` (then kills it) and returns its exit code, or -1.
// With `output`, its standard output is kept there.
int run_process(const std::vector<std::string>& argv, const std::string& input = {},
                std::chrono::seconds timeout = std::chrono::seconds(30),
                std::string* output = nullptr);

// Starts a program in the background with its output in `log_file`.
pid_t spawn_process(const std::vector<std::string>& argv, const std::filesystem::path& log_file);

// Kills a background process by its id and reaps it (bounded).
void kill_process(pid_t pid);

// True when the program is found on PATH.
bool has_program(const std::string& name);

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const std::string& content);

// Sets the modification time of a file to now + `offset`.
void set_mtime_offset(const std::filesystem::path& path, std::chrono::seconds offset);

}  // namespace signin_test
