// The begin, chunk and cancel commands through the real dispatcher, with
// both slots registered and the temporary directory pointed at a fresh folder.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "test_files.h"
#include "dispatcher.h"
#include "download_slots.h"
#include "host/json.h"
#include "host/os_error.h"

namespace talvex {
namespace {

namespace fs = std::filesystem;
using host::Json;

// Keeps the last answer as {"ok":..,"value"|"error":..} text.
class LastAnswer final : public host::Responder::Channel {
 public:
  void resolve(Json value) override { keep({{"ok", true}, {"value", std::move(value)}}); }
  void reject(std::string error) override { keep({{"ok", false}, {"error", std::move(error)}}); }
  void keep(const Json& reply) {
    ++count;
    text = reply.dump();
  }
  int count = 0;
  std::string text;
};

using test_support::read_file;
using test_support::write_file;

Json ok(Json value) { return {{"ok", true}, {"value", std::move(value)}}; }
Json refused(std::string error) { return {{"ok", false}, {"error", std::move(error)}}; }

class DownloadCommands : public testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/talvex-test-XXXXXX";
    ASSERT_NE(::mkdtemp(name), nullptr);
    tmp_ = name;
    if (const char* old = std::getenv("TMPDIR")) old_tmpdir_ = old;
    ::setenv("TMPDIR", tmp_.c_str(), 1);
    state_.manage(update_);
    state_.manage(talvex_);
  }
  void TearDown() override {
    if (old_tmpdir_) {
      ::setenv("TMPDIR", old_tmpdir_->c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
    std::error_code ignored;
    fs::remove_all(tmp_, ignored);
  }

  // The reply the page gets: {"ok": true, "value": ..} or {"ok": false, "error": ..}.
  Json call(const std::string& command, Json payload = Json::object()) {
    auto channel = std::make_shared<LastAnswer>();
    host::Invocation invocation;
    invocation.command = command;
    invocation.payload = std::move(payload);
    invocation.window = host::CallingWindow{nullptr, "main", "https://console.morva.io/app/market"};
    invocation.responder = host::Responder(channel);
    invocation.state = &state_;
    EXPECT_TRUE(shell::dispatch_command(invocation)) << command;
    EXPECT_EQ(channel->count, 1) << command;
    return channel->count == 1 ? Json::parse(channel->text) : Json();
  }

  fs::path folder(const char* name = "morva-talvex") const { return tmp_ / name; }

  fs::path tmp_;
  std::optional<std::string> old_tmpdir_;
  host::ManagedState state_;
  std::shared_ptr<UpdateDownloadState> update_ = std::make_shared<UpdateDownloadState>();
  std::shared_ptr<TalvexInstallState> talvex_ = std::make_shared<TalvexInstallState>();
};

TEST_F(DownloadCommands, BeginCreatesAPrivateFolderAndAnEmptyFile) {
  EXPECT_EQ(call("morva_talvex_begin", {{"filename", "../../x/Setup.EXE"}, {"total", 3}}),
            ok((folder() / "Setup.EXE").string()));
  struct stat info {};
  ASSERT_EQ(::stat(folder().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0700u);
  EXPECT_EQ(fs::file_size(folder() / "Setup.EXE"), 0u);
  ASSERT_TRUE(talvex_->pending);
  EXPECT_EQ(talvex_->pending->total, 3u);
  EXPECT_FALSE(update_->pending);

  EXPECT_EQ(call("morva_update_begin", {{"filename", "shell.AppImage"}}),
            ok((folder("morva-update") / "shell.AppImage").string()));
  ASSERT_TRUE(update_->pending);
  EXPECT_EQ(update_->pending->total, 0u);
}

TEST_F(DownloadCommands, BeginReplacesTheRecordAndEmptiesAFileOfTheSameName) {
  ASSERT_EQ(call("morva_talvex_begin", {{"filename", "a.deb"}}).at("ok"), true);
  EXPECT_EQ(call("morva_talvex_chunk", {{"data", "QUJD"}}), ok(3));
  ASSERT_EQ(call("morva_talvex_begin", {{"filename", "b.deb"}, {"total", nullptr}}).at("ok"), true);
  EXPECT_EQ(read_file(folder() / "a.deb"), "ABC") << "the first download stays on disk";
  EXPECT_EQ(call("morva_talvex_chunk", {{"data", "QQ"}}), ok(1));
  EXPECT_EQ(read_file(folder() / "b.deb"), "A");
  EXPECT_EQ(talvex_->pending->path, (folder() / "b.deb").string());

  ASSERT_EQ(call("morva_talvex_begin", {{"filename", "a.deb"}, {"total", 9}}).at("ok"), true);
  EXPECT_EQ(read_file(folder() / "a.deb"), "");
  EXPECT_EQ(talvex_->pending->received, 0u);
  EXPECT_EQ(talvex_->pending->total, 9u);
}

TEST_F(DownloadCommands, BeginRefusesBadNamesAndTouchesNothing) {
  EXPECT_EQ(call("morva_update_begin", {{"filename", "dir/"}}), refused("bad installer name"));
  EXPECT_EQ(call("morva_update_begin", {{"filename", "tool.zip"}}), refused("unsupported installer kind"));
  EXPECT_FALSE(fs::exists(folder("morva-update")));
  EXPECT_FALSE(update_->pending);
}

TEST_F(DownloadCommands, ArgumentErrorsComeFirstAndChangeNothing) {
  const std::pair<const char*, Json> calls[] = {
      {"morva_talvex_begin", Json::object()},
      {"morva_talvex_begin", {{"filename", "a.deb"}, {"total", -1}}},
      {"morva_talvex_begin", {{"filename", "a.deb"}, {"total", 1.5}}},
      {"morva_update_begin", {{"filename", "a.deb"}, {"total", "3"}}},
      {"morva_update_begin", {{"filename", 7}}},
      {"morva_talvex_chunk", Json::object()},
      {"morva_update_chunk", {{"data", nullptr}}},
  };
  for (const auto& [command, payload] : calls) {
    const Json reply = call(command, payload);
    EXPECT_EQ(reply.at("ok"), false);
    EXPECT_TRUE(reply.at("error").get<std::string>().starts_with("invalid args `")) << reply;
  }
  EXPECT_FALSE(fs::exists(folder()));
  EXPECT_FALSE(fs::exists(folder("morva-update")));
}

TEST_F(DownloadCommands, ChunksAppendAndCount) {
  ASSERT_EQ(call("morva_talvex_begin", {{"filename", "tool.deb"}}).at("ok"), true);
  EXPECT_EQ(call("morva_talvex_chunk", {{"data", "QUJD\r\n"}}), ok(3));
  EXPECT_EQ(call("morva_talvex_chunk", {{"data", ""}}), ok(3));
  EXPECT_EQ(call("morva_talvex_chunk", {{"data", "QUJD-"}}), refused("bad base64"));
  EXPECT_EQ(call("morva_talvex_chunk", {{"data", "QQ==QUJD"}}), ok(4));
  EXPECT_EQ(read_file(folder() / "tool.deb"), "ABCA");
  EXPECT_EQ(talvex_->pending->received, 4u);

  ASSERT_EQ(call("morva_update_begin", {{"filename", "s.deb"}, {"total", 8}}).at("ok"), true);
  EXPECT_EQ(call("morva_update_chunk", {{"data", "QQ"}}), ok(1)) << "no application to tell: still answered";
  EXPECT_EQ(call("morva_update_chunk", {{"data", ""}}), ok(1));
  EXPECT_EQ(talvex_->pending->received, 4u) << "each slot counts its own";
}

TEST_F(DownloadCommands, ChunkWithoutADownload) {
  EXPECT_EQ(call("morva_talvex_chunk", {{"data", "QQ"}}), refused("no download in progress"));
  EXPECT_EQ(call("morva_update_chunk", {{"data", "QQ"}}), refused("no download in progress"));
  EXPECT_EQ(call("morva_update_chunk", {{"data", "-"}}), refused("bad base64")) << "decoded before the slot";
  ASSERT_EQ(call("morva_talvex_begin", {{"filename", "tool.deb"}}).at("ok"), true);
  EXPECT_EQ(call("morva_talvex_cancel"), ok(nullptr));
  EXPECT_EQ(call("morva_talvex_chunk", {{"data", "QQ"}}), refused("no download in progress"));
}

TEST_F(DownloadCommands, ChunkIntoAFileThatIsGoneOrReplaced) {
  ASSERT_EQ(call("morva_talvex_begin", {{"filename", "tool.deb"}}).at("ok"), true);
  EXPECT_EQ(call("morva_talvex_chunk", {{"data", "QUJD"}}), ok(3));
  fs::remove(folder() / "tool.deb");
  EXPECT_EQ(call("morva_talvex_chunk", {{"data", "QQ"}}), refused(host::os_error_text(ENOENT)));
  EXPECT_EQ(talvex_->pending->received, 3u);
  EXPECT_FALSE(fs::exists(folder() / "tool.deb")) << "a chunk never creates the file";

  write_file(folder() / "tool.deb", "ABC");  // the same name, another file
  EXPECT_EQ(call("morva_talvex_chunk", {{"data", "QQ"}}), refused(host::os_error_text(ENOENT)));
  EXPECT_EQ(read_file(folder() / "tool.deb"), "ABC");
  EXPECT_EQ(call("morva_talvex_cancel"), ok(nullptr));
  EXPECT_EQ(read_file(folder() / "tool.deb"), "ABC") << "cancel deletes only the download's own file";
}

TEST_F(DownloadCommands, CancelEmptiesTheSlotAndDeletesTheFile) {
  EXPECT_EQ(call("morva_talvex_cancel"), ok(nullptr)) << "an empty slot is no error";
  ASSERT_EQ(call("morva_talvex_begin", {{"filename", "tool.deb"}}).at("ok"), true);
  ASSERT_EQ(call("morva_talvex_chunk", {{"data", "QUJD"}}).at("ok"), true);
  EXPECT_EQ(call("morva_talvex_cancel"), ok(nullptr));
  EXPECT_FALSE(talvex_->pending);
  EXPECT_FALSE(fs::exists(folder() / "tool.deb"));

  ASSERT_EQ(call("morva_talvex_begin", {{"filename", "tool.deb"}}).at("ok"), true);
  fs::remove(folder() / "tool.deb");
  EXPECT_EQ(call("morva_talvex_cancel"), ok(nullptr));
  EXPECT_FALSE(talvex_->pending);
}

TEST_F(DownloadCommands, HostileFoldersAreRefused) {
  const fs::path elsewhere = tmp_ / "elsewhere";
  fs::create_directory(elsewhere);
  fs::permissions(elsewhere, fs::perms::owner_all, fs::perm_options::replace);
  const std::string not_private = "the download folder is not private to this user";

  struct Case {
    const char* what;
    std::function<void(const fs::path&)> plant;
    std::string error;
  };
  const Case cases[] = {
      {"writable by others", [](const fs::path& f) { fs::create_directory(f); fs::permissions(f, fs::perms::all); },
       not_private},
      {"writable by the group",
       [](const fs::path& f) {
         fs::create_directory(f);
         fs::permissions(f, fs::perms::owner_all | fs::perms::group_all, fs::perm_options::replace);
       },
       not_private},
      {"a link to a private folder", [&](const fs::path& f) { fs::create_directory_symlink(elsewhere, f); },
       host::os_error_text(ENOTDIR)},
      {"a file", [](const fs::path& f) { write_file(f, "x"); }, host::os_error_text(ENOTDIR)},
  };
  for (const Case& c : cases) {
    c.plant(folder());
    EXPECT_EQ(call("morva_talvex_begin", {{"filename", "tool.deb"}}), refused(c.error)) << c.what;
    EXPECT_FALSE(talvex_->pending) << c.what;
    std::error_code ignored;
    fs::remove_all(folder(), ignored);
  }
  EXPECT_TRUE(fs::is_empty(elsewhere));

  if (::geteuid() != 0) GTEST_SKIP() << "a folder of another user needs root to make";
  fs::create_directory(folder());
  fs::permissions(folder(), fs::perms::owner_all, fs::perm_options::replace);
  ASSERT_EQ(::chown(folder().c_str(), 65534, 65534), 0);
  EXPECT_EQ(call("morva_talvex_begin", {{"filename", "tool.deb"}}), refused(not_private));
  EXPECT_TRUE(fs::is_empty(folder()));
}

TEST_F(DownloadCommands, ALinkInTheFolderIsNotFollowed) {
  const fs::path target = tmp_ / "precious";
  write_file(target, "keep me");
  fs::create_directory(folder("morva-update"));
  fs::permissions(folder("morva-update"), fs::perms::owner_all, fs::perm_options::replace);
  fs::create_symlink(target, folder("morva-update") / "shell.deb");

  EXPECT_EQ(call("morva_update_begin", {{"filename", "shell.deb"}}), refused(host::os_error_text(ELOOP)));
  EXPECT_EQ(read_file(target), "keep me");
  EXPECT_FALSE(update_->pending);
}

TEST_F(DownloadCommands, TheAnsweredPathIsText) {
  const fs::path odd = tmp_ / "t\xff";
  ::setenv("TMPDIR", odd.c_str(), 1);
  EXPECT_EQ(call("morva_update_begin", {{"filename", "a.deb"}}),
            ok(tmp_.string() + "/t\xEF\xBF\xBD/morva-update/a.deb"));
  EXPECT_TRUE(fs::exists(odd / "morva-update" / "a.deb")) << "missing parents are made";
  EXPECT_EQ(update_->pending->path, (odd / "morva-update" / "a.deb").string());
}

// A file size limit stands in for a full disk: the write stops part way
// through the chunk and then fails.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    old_handler_ = ::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &old_);
    rlimit lower = old_;
    lower.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &lower);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
    ::signal(SIGXFSZ, old_handler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit old_{};
  sighandler_t old_handler_;
};

TEST_F(DownloadCommands, AChunkThatCannotBeWrittenKeepsWhatWasStored) {
  ASSERT_EQ(call("morva_talvex_begin", {{"filename", "tool.deb"}, {"total", 7}}).at("ok"), true);
  EXPECT_EQ(call("morva_talvex_chunk", {{"data", "QUJD"}}), ok(3));
  {
    const FileSizeLimit limit(5);
    EXPECT_EQ(call("morva_talvex_chunk", {{"data", "REVGRw"}}), refused(host::os_error_text(EFBIG)));  // DEFG
  }
  EXPECT_EQ(read_file(folder() / "tool.deb"), "ABC") << "the part written is cut off again";
  EXPECT_EQ(talvex_->pending->received, 3u);
  EXPECT_FALSE(talvex_->poisoned);
  EXPECT_EQ(call("morva_talvex_chunk", {{"data", "REVGRw"}}), ok(7)) << "the page can send the chunk again";
  EXPECT_EQ(read_file(folder() / "tool.deb"), "ABCDEFG");
}

TEST_F(DownloadCommands, APoisonedSlotRefusesChunksUntilBegunAgain) {
  ASSERT_EQ(call("morva_update_begin", {{"filename", "s.deb"}}).at("ok"), true);
  update_->poisoned = true;  // as after a failed write that could not be cut off
  EXPECT_EQ(call("morva_update_chunk", {{"data", "QQ"}}), refused("state poisoned"));
  EXPECT_EQ(update_->pending->received, 0u);
  ASSERT_EQ(call("morva_update_begin", {{"filename", "s.deb"}}).at("ok"), true);
  EXPECT_EQ(call("morva_update_chunk", {{"data", "QQ"}}), ok(1));
}

}  // namespace
}  // namespace talvex
