// Installing, listing, launching and the update's start, through the real
// dispatcher: the temporary directory, the home directory and the search
// path point into a fresh folder, where stand-ins of pkexec and xdg-open
// write down what they were given.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "test_files.h"
#include "dispatcher.h"
#include "download_slots.h"
#include "host/json.h"
#include "host/os_error.h"

namespace talvex {
namespace {

namespace fs = std::filesystem;
using host::Json;
using namespace std::chrono_literals;

// The answer of one call, which a task command gives from another thread.
class Answer final : public host::Responder::Channel {
 public:
  void resolve(Json value) override { keep({{"ok", true}, {"value", std::move(value)}}); }
  void reject(std::string error) override { keep({{"ok", false}, {"error", std::move(error)}}); }
  void keep(const Json& reply) {
    {
      std::lock_guard lock(mutex_);
      ++count_;
      text_ = reply.dump();
    }
    given_.notify_all();
  }
  std::optional<Json> wait(std::chrono::milliseconds limit = 30s) {
    std::unique_lock lock(mutex_);
    if (!given_.wait_for(lock, limit, [this] { return count_ > 0; })) return std::nullopt;
    return Json::parse(text_);
  }
  bool given() {
    std::lock_guard lock(mutex_);
    return count_ > 0;
  }

 private:
  std::mutex mutex_;
  std::condition_variable given_;
  int count_ = 0;
  std::string text_;
};

using test_support::read_file;
using test_support::write_file;

unsigned mode_of(const fs::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0u;
}

bool wait_for_file(const fs::path& path, std::chrono::milliseconds limit = 10s) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!fs::exists(path)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

std::vector<std::string> lines_of(const fs::path& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

Json ok(Json value) { return {{"ok", true}, {"value", std::move(value)}}; }
Json refused(std::string error) { return {{"ok", false}, {"error", std::move(error)}}; }

class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    set(value);
  }
  ~ScopedEnv() { set(old_); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  void set(const std::optional<std::string>& value) {
    if (value) {
      ::setenv(name_, value->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  const char* name_;
  std::optional<std::string> old_;
};

class InstallCommands : public testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/talvex-install-XXXXXX";
    ASSERT_NE(::mkdtemp(name), nullptr);
    root_ = name;
    fs::create_directories(bin());
    const char* path = std::getenv("PATH");
    tmpdir_.emplace("TMPDIR", (root_ / "tmp").string());
    home_.emplace("HOME", (root_ / "home").string());
    path_.emplace("PATH", bin().string() + ":" + (path ? path : "/usr/bin:/bin"));
    state_.manage(update_);
    state_.manage(talvex_);
  }
  void TearDown() override {
    path_.reset();
    home_.reset();
    tmpdir_.reset();
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  std::shared_ptr<Answer> start(const std::string& command, Json payload = Json::object()) {
    auto answer = std::make_shared<Answer>();
    host::Invocation invocation;
    invocation.command = command;
    invocation.payload = std::move(payload);
    invocation.window = host::CallingWindow{nullptr, "main", "https://console.morva.io/app/market"};
    invocation.responder = host::Responder(answer);
    invocation.state = &state_;
    EXPECT_TRUE(shell::dispatch_command(invocation)) << command;
    return answer;
  }

  // The reply the page gets: {"ok": true, "value": ..} or {"ok": false, "error": ..}.
  Json call(const std::string& command, Json payload = Json::object()) {
    const auto answer = start(command, std::move(payload))->wait();
    EXPECT_TRUE(answer) << command << " was not answered";
    return answer.value_or(Json());
  }

  // Begins a catalogue download and sends its chunks; answers its path.
  std::string download(const std::string& filename, std::optional<std::uint64_t> total,
                       const std::vector<std::string>& chunks, const char* begin = "morva_talvex_begin") {
    Json args = {{"filename", filename}};
    if (total) args["total"] = *total;
    const Json begun = call(begin, args);
    EXPECT_EQ(begun.at("ok"), true) << begun;
    const std::string chunk = std::string(begin) == "morva_talvex_begin" ? "morva_talvex_chunk" : "morva_update_chunk";
    for (const std::string& data : chunks) EXPECT_EQ(call(chunk, {{"data", data}}).at("ok"), true);
    return begun.value("value", "");
  }

  // An executable shell script in `folder`.
  static fs::path script(const fs::path& folder, const std::string& name, const std::string& body) {
    fs::create_directories(folder);
    const fs::path file = folder / name;
    write_file(file, "#!/bin/sh\n" + body);
    fs::permissions(file, fs::perms::owner_all);
    return file;
  }

  fs::path bin() const { return root_ / "bin"; }
  fs::path talvex_folder() const { return root_ / "tmp" / "morva-talvex"; }
  fs::path update_folder() const { return root_ / "tmp" / "morva-update"; }
  fs::path apps() const { return root_ / "home" / "Applications"; }

  // pkexec, writing its arguments and the package it was handed to files of
  // `root_`, then running `tail` (by default: exit 3).
  void fake_pkexec(const std::string& tail = "exit 3\n") {
    const std::string dir = root_.string();
    script(bin(), "pkexec",
           "printf '%s\\n' \"$@\" > " + dir + "/pkexec.args.part\n/bin/cat \"$4\" > " + dir +
               "/pkexec.package\n/bin/mv " + dir + "/pkexec.args.part " + dir + "/pkexec.args\n" + tail);
  }

  fs::path root_;
  std::optional<ScopedEnv> tmpdir_, home_, path_;
  host::ManagedState state_;
  std::shared_ptr<UpdateDownloadState> update_ = std::make_shared<UpdateDownloadState>();
  std::shared_ptr<TalvexInstallState> talvex_ = std::make_shared<TalvexInstallState>();
};

TEST_F(InstallCommands, NothingToInstall) {
  EXPECT_EQ(call("morva_talvex_install"), refused("no download in progress"));
  talvex_->poisoned = true;
  EXPECT_EQ(call("morva_talvex_install"), refused("state poisoned"));
}

TEST_F(InstallCommands, AnAppImageIsCopiedIntoApplicationsAndMadeExecutable) {
  const std::string downloaded = download("Tool-2.1.AppImage", 3, {"QUJD"});
  const fs::path installed = apps() / "Tool-2.1.AppImage";
  EXPECT_EQ(call("morva_talvex_install"), ok({{"exit", 0}, {"path", installed.string()}}));
  EXPECT_EQ(read_file(installed), "ABC");
  EXPECT_EQ(mode_of(installed), 0755u);
  EXPECT_FALSE(fs::exists(downloaded)) << "the download is deleted";
  EXPECT_FALSE(talvex_->pending);
  EXPECT_EQ(call("morva_talvex_chunk", {{"data", "QQ"}}), refused("no download in progress"));

  download("Tool-2.1.AppImage", std::nullopt, {"QUJD", "REVG"});
  EXPECT_EQ(call("morva_talvex_install", {{"kind", nullptr}}), ok({{"exit", 0}, {"path", installed.string()}}));
  EXPECT_EQ(read_file(installed), "ABCDEF") << "a later install of the same name overwrites the copy";
}

TEST_F(InstallCommands, TheKindCanOnlyForceAnAppImage) {
  download("tool.deb", std::nullopt, {"QUJD"});
  EXPECT_EQ(call("morva_talvex_install", {{"kind", "aPPiMAGE"}}),
            ok({{"exit", 0}, {"path", (apps() / "tool.deb").string()}}));
  EXPECT_EQ(mode_of(apps() / "tool.deb"), 0755u);

  const std::string exe = download("tool.exe", std::nullopt, {"QUJD"});
  EXPECT_EQ(call("morva_talvex_install", {{"kind", "deb"}}), refused("unknown package kind"));
  EXPECT_EQ(read_file(exe), "ABC") << "the download stays";
  EXPECT_FALSE(talvex_->pending);
}

TEST_F(InstallCommands, AnIncompleteDownloadIsDeleted) {
  struct Case {
    const char* what;
    std::optional<std::uint64_t> total;
    std::vector<std::string> chunks;
    std::function<void(const fs::path&)> meddle;
  };
  const auto nothing = [](const fs::path&) {};
  const Case cases[] = {
      {"announced 1000, received 3", 1000, {"QUJD"}, nothing},
      {"announced 4097 more than received", 3 + 4097, {"QUJD"}, nothing},
      {"nothing received", std::nullopt, {}, nothing},
      {"grown from outside", 3, {"QUJD"}, [](const fs::path& f) { std::ofstream(f, std::ios::app) << "x"; }},
      {"shrunk from outside", std::nullopt, {"QUJD"}, [](const fs::path& f) { fs::resize_file(f, 2); }},
      {"deleted from outside", std::nullopt, {"QUJD"}, [](const fs::path& f) { fs::remove(f); }},
  };
  for (const Case& c : cases) {
    const fs::path file = download("Tool.AppImage", c.total, c.chunks);
    c.meddle(file);
    EXPECT_EQ(call("morva_talvex_install"), refused("incomplete download")) << c.what;
    EXPECT_FALSE(fs::exists(file)) << c.what;
    EXPECT_FALSE(talvex_->pending) << c.what;
  }
  EXPECT_FALSE(fs::exists(apps()));

  const fs::path file = download("Tool.AppImage", std::nullopt, {"QUJD"});
  fs::remove(file);
  write_file(file, "XYZ");  // the same name and size, another file
  EXPECT_EQ(call("morva_talvex_install"), refused("incomplete download"));
  EXPECT_EQ(read_file(file), "XYZ") << "only the download's own file is deleted";
}

TEST_F(InstallCommands, AnAppImageNeedsAHome) {
  const fs::path file = download("Tool.AppImage", std::nullopt, {"QUJD"});
  {
    const ScopedEnv no_home("HOME", std::nullopt);
    EXPECT_EQ(call("morva_talvex_install"), refused("no home"));
  }
  EXPECT_EQ(read_file(file), "ABC");
  EXPECT_FALSE(talvex_->pending);

  download("Tool.AppImage", std::nullopt, {"QUJD"});
  write_file(root_ / "home", "a file");
  EXPECT_EQ(call("morva_talvex_install"), refused(host::os_error_text(ENOTDIR)));
  EXPECT_EQ(read_file(file), "ABC");
}

TEST_F(InstallCommands, ALinkInApplicationsIsNotFollowed) {
  const fs::path precious = root_ / "precious";
  write_file(precious, "keep me");
  fs::create_directories(apps());
  fs::create_symlink(precious, apps() / "Tool.AppImage");
  const fs::path file = download("Tool.AppImage", std::nullopt, {"QUJD"});
  EXPECT_EQ(call("morva_talvex_install"), refused(host::os_error_text(ELOOP)));
  EXPECT_EQ(read_file(precious), "keep me");
  EXPECT_EQ(read_file(file), "ABC") << "the download stays";
}

TEST_F(InstallCommands, ADebianPackageGoesToAptGetThroughPkexec) {
  fake_pkexec();
  const fs::path file = download("tool.deb", 3, {"QUJD"});
  EXPECT_EQ(call("morva_talvex_install"), ok({{"exit", 3}})) << "a refusal is pkexec's exit code, no error";

  const auto args = lines_of(root_ / "pkexec.args");
  ASSERT_EQ(args.size(), 4u);
  EXPECT_EQ(std::vector(args.begin(), args.begin() + 3), (std::vector<std::string>{"apt-get", "install", "-y"}));
  const fs::path handed = args[3];
  EXPECT_EQ(handed.parent_path(), talvex_folder());
  EXPECT_TRUE(handed.filename().string().starts_with("install-")) << handed;
  EXPECT_TRUE(handed.filename().string().ends_with("-tool.deb")) << handed;
  EXPECT_EQ(read_file(root_ / "pkexec.package"), "ABC");
  EXPECT_TRUE(fs::is_empty(talvex_folder())) << "the download and its copy are deleted";
}

TEST_F(InstallCommands, APkexecEndedByASignalAnswersMinusOne) {
  fake_pkexec("kill -9 $$\n");
  download("tool.deb", std::nullopt, {"QUJD"});
  EXPECT_EQ(call("morva_talvex_install"), ok({{"exit", -1}}));
  EXPECT_TRUE(fs::is_empty(talvex_folder()));
}

TEST_F(InstallCommands, WithoutPkexecTheDownloadStays) {
  const fs::path file = download("tool.deb", std::nullopt, {"QUJD"});
  {
    const ScopedEnv only_ours("PATH", bin().string());
    EXPECT_EQ(call("morva_talvex_install"), refused(host::os_error_text(ENOENT)));
  }
  EXPECT_EQ(read_file(file), "ABC");
  EXPECT_EQ(std::distance(fs::directory_iterator(talvex_folder()), fs::directory_iterator()), 1)
      << "no copy is left behind";
}

TEST_F(InstallCommands, WhilePkexecWaitsTheSlotIsFreeAndTheInstalledFileUnchanged) {
  const std::string dir = root_.string();
  fake_pkexec("while [ ! -e " + dir + "/release ]; do /bin/sleep 0.01; done\nexit 0\n");
  download("tool.deb", 3, {"QUJD"});
  const auto waiting = start("morva_talvex_install");
  ASSERT_TRUE(wait_for_file(root_ / "pkexec.args"));

  EXPECT_EQ(call("morva_talvex_install"), refused("no download in progress"));
  const std::string again = download("tool.deb", std::nullopt, {"QQ"});  // the same name, a new download
  EXPECT_EQ(call("morva_talvex_installed"), ok(Json::array())) << "the listing is not held back";
  EXPECT_FALSE(waiting->given());

  write_file(root_ / "release", "");
  const auto answer = waiting->wait();
  ASSERT_TRUE(answer);
  EXPECT_EQ(*answer, ok({{"exit", 0}}));
  EXPECT_EQ(read_file(root_ / "pkexec.package"), "ABC") << "the package written first is installed";
  EXPECT_EQ(read_file(again), "A") << "the new download is not the old one's to delete";
  EXPECT_EQ(call("morva_talvex_chunk", {{"data", "QQ"}}), ok(2));
}

TEST_F(InstallCommands, TheListShowsWhatWasInstalled) {
  download("Morva-Tool-1.2.3-x86_64.AppImage", std::nullopt, {"QUJD"});
  ASSERT_EQ(call("morva_talvex_install").at("ok"), true);
  const fs::path installed = apps() / "Morva-Tool-1.2.3-x86_64.AppImage";
  EXPECT_EQ(call("morva_talvex_installed"), ok(Json::array({{{"key", "Morva-Tool-1.2.3-x86_64.AppImage"},
                                                             {"location", installed.string()},
                                                             {"name", "Morva-Tool-1.2.3-x86_64"},
                                                             {"version", "1.2.3"}}})));
}

TEST_F(InstallCommands, LaunchStartsOnlyAnExistingProgramOfThePlatform) {
  const fs::path ran = root_ / "ran";
  const fs::path program = script(root_ / "Apps of MORVA", "tool", "echo \"$#\" > " + ran.string() + "\n");
  EXPECT_EQ(call("morva_talvex_launch", {{"path", "\"\"" + program.string() + "\""}}), ok(nullptr));
  ASSERT_TRUE(wait_for_file(ran));
  EXPECT_EQ(read_file(ran), "0\n") << "started without arguments";

  const fs::path persian =
      script(root_ / "\u0645\u0648\u0631\u0641\u0627", "tool", ": > '" + (root_ / "ran too").string() + "'\n");
  EXPECT_EQ(call("morva_talvex_launch", {{"path", persian.string()}}), ok(nullptr));
  EXPECT_TRUE(wait_for_file(root_ / "ran too"));

  const fs::path plain = script(root_ / "apps", "tool", "exit 0\n");
  EXPECT_EQ(call("morva_talvex_launch", {{"path", plain.string()}}), refused("not a Morva program"));
  EXPECT_EQ(call("morva_talvex_launch", {{"path", (root_ / "morva" / "gone").string()}}), refused("not installed"));
  EXPECT_EQ(call("morva_talvex_launch", {{"path", ""}}), refused("not a Morva program"));

  const fs::path not_a_program = root_ / "Apps of MORVA" / "data";
  write_file(not_a_program, "x");
  EXPECT_EQ(call("morva_talvex_launch", {{"path", not_a_program.string()}}), refused(host::os_error_text(EACCES)));
}

TEST_F(InstallCommands, TheUpdateIsCheckedAndKept) {
  EXPECT_EQ(call("morva_update_install"), refused("no download in progress"));

  const std::string zeros_900(1200, 'A');
  const fs::path file = download("Shell.deb", 1000, {zeros_900}, "morva_update_begin");
  EXPECT_EQ(call("morva_update_install"), refused("size mismatch"));
  std::ofstream(file, std::ios::app) << std::string(50, 'x');  // as a failed write would leave it
  EXPECT_EQ(call("morva_update_install"), refused("incomplete download"));
  fs::resize_file(file, 900);
  fs::rename(file, root_ / "moved");
  write_file(file, std::string(900, '\0'));  // the same name and size, another file
  EXPECT_EQ(call("morva_update_install"), refused("incomplete download"));
  ASSERT_TRUE(update_->pending) << "the record stays";
  EXPECT_EQ(update_->pending->received, 900u);
  EXPECT_TRUE(fs::exists(file));

  update_->poisoned = true;
  EXPECT_EQ(call("morva_update_install"), refused("state poisoned"));
}

TEST_F(InstallCommands, AnUpdateThatCannotBeStartedLeavesTheShellRunning) {
  download("Setup.exe", std::nullopt, {"QUJD"}, "morva_update_begin");
  EXPECT_EQ(call("morva_update_install"),
            refused("Failed to start installer: " + host::os_error_text(EACCES)))
      << "downloads are not executable";

  download("shell.deb", std::nullopt, {"QUJD"}, "morva_update_begin");
  const ScopedEnv only_ours("PATH", bin().string());
  EXPECT_EQ(call("morva_update_install"), refused("Failed to start installer: " + host::os_error_text(ENOENT)))
      << "no xdg-open";
  EXPECT_TRUE(update_->pending);
}

// Without an application whose loop could be asked, the exit thread ends
// the process itself, with code 0, after the delay.
TEST_F(InstallCommands, AStartedUpdateEndsTheProcess) {
  const fs::path file = download("shell.deb", 3, {"QUJD"}, "morva_update_begin");
  const fs::path opened = root_ / "opened";
  script(bin(), "xdg-open", "printf '%s\\n' \"$@\" > " + opened.string() + "\n");
  const fs::path flushed = root_ / "flushed";
  EXPECT_EXIT(
      {
        std::FILE* out = std::fopen(flushed.c_str(), "w");
        if (call("morva_update_install") != ok(file.string())) std::_Exit(2);
        std::fputs("buffered", out);
        std::this_thread::sleep_for(5s);
        std::_Exit(3);
      },
      testing::ExitedWithCode(0), "");
  EXPECT_EQ(lines_of(opened), std::vector<std::string>{file.string()});
  EXPECT_EQ(read_file(flushed), "buffered") << "the standard streams are flushed first";
}

}  // namespace
}  // namespace talvex
