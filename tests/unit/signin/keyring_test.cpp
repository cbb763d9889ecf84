// Runs against a real Secret Service (gnome-keyring on a private bus), which
// with-keyring.sh sets up; skipped when run without it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <future>
#include <iostream>
#include <memory>
#include <string>
#include <thread>

#include "signin/clock.h"
#include "signin/context.h"
#include "signin/device_lock.h"
#include "signin/marker.h"
#include "signin/record.h"
#include "signin/vault.h"
#include "support/https_server.h"

namespace {

using namespace std::chrono_literals;
using signin_test::run_process;

// Test data: the identity of a platform on "morva.io".
const char* const kService = "io.morva.desktop.signin";
// The four characters after the letters are expected to pass through JSON unescaped:
// EndsTheStoredSessionEverywhere compares the logout body with the raw token, so a serializer that
// wrote "/" as "\/" would fail there.
const std::string kToken = "abcdefghijklmnop+/=~";

// Only the exact value "1" counts; unset, empty or "true" means no keyring. Whatever stores or
// deletes items checks this first, since it would otherwise act on whichever keyring the session
// offers.
bool keyring_available() {
  const char* flag = std::getenv("SIGNIN_KEYRING_BUS");
  return flag != nullptr && std::string(flag) == "1";
}

// Reads the item with secret-tool instead of the signin code, so comparing with it checks the
// attributes and bytes really stored, not just that store and read agree with each other. The exit
// status is not looked at; only the text counts.
std::string secret_tool_lookup() {
  std::string out;
  run_process({"secret-tool", "lookup", "service", kService, "username", "shared"}, {}, 30s, &out);
  return out;
}

// Each test starts with no item under identity_, so a test may assume absence and need not clean
// up after an ordinary store.
class KeyringTest : public testing::Test {
 protected:
  // The delete clears what an aborted run may have left. It has to succeed when there is nothing
  // to delete too, or no test here could start.
  void SetUp() override {
    if (!keyring_available()) GTEST_SKIP() << "run through with-keyring.sh";
    ASSERT_TRUE(signin::vault_delete(identity_));
  }
  // googletest calls TearDown even when SetUp skipped, hence the second check. The result is
  // dropped because the next SetUp asserts on the same delete.
  void TearDown() override {
    if (keyring_available()) (void)signin::vault_delete(identity_);
  }

  // Only the user and the time vary, so the tests tell one stored record from another by user_id.
  // The version stays 1, since the reader turns down a record with version 2.
  static signin::SharedRecord record(std::string user_id, std::int64_t updated_at) {
    return signin::SharedRecord{1, std::move(user_id), kToken, updated_at};
  }

  // Has to derive the same service name as kService; otherwise secret_tool_lookup would look at
  // another item than the vault does.
  const signin::VaultIdentity identity_ = signin::vault_identity("morva.io");
};

// The domain's labels are reversed and a fixed suffix is added: "morva.io" gives "io.morva" (8
// characters) plus ".desktop.signin" (15), which makes the 23 checked below. No keyring is needed
// for this.
TEST(VaultIdentity, DerivesTheServiceFromTheDomain) {
  const auto identity = signin::vault_identity("morva.io");
  EXPECT_EQ(identity.service, kService);
  EXPECT_EQ(identity.service.size(), 23u);
  EXPECT_EQ(identity.user, "shared");
  EXPECT_EQ(signin::vault_service_name("a.b.example"), "example.b.a.desktop.signin");
}

// A read has two layers: the result says whether the store could be asked, and the optional inside
// says whether there was a record. Absence is a success with an empty optional, not an error.
TEST_F(KeyringTest, ReadWhenAbsentIsNoRecordAndDeleteSucceeds) {
  const auto read = signin::read_shared_record(identity_);
  ASSERT_TRUE(read) << read.error().message;
  EXPECT_FALSE(read.value().has_value());
  EXPECT_TRUE(signin::vault_delete(identity_));
}

TEST_F(KeyringTest, StoreReadOverwriteDelete) {
  ASSERT_TRUE(signin::vault_store(identity_, signin::shared_record_to_json(record("u1", 5))));
  auto read = signin::read_shared_record(identity_);
  ASSERT_TRUE(read) << read.error().message;
  ASSERT_TRUE(read.value().has_value());
  EXPECT_EQ(read.value()->user_id, "u1");
  EXPECT_EQ(read.value()->refresh_token, kToken);
  EXPECT_EQ(read.value()->updated_at, 5);
  // The secret is the record's JSON byte for byte, with no wrapping or encoding around it that
  // another client would have to know.
  EXPECT_EQ(secret_tool_lookup(), signin::shared_record_to_json(record("u1", 5)));

  // The second store has to replace the first item. Had it added one, the next read would fail, as
  // SeveralMatchingItemsAreAnError shows.
  ASSERT_TRUE(signin::vault_store(identity_, signin::shared_record_to_json(record("u2", 6))));
  read = signin::read_shared_record(identity_);
  ASSERT_TRUE(read) << read.error().message;  // one item, not two
  ASSERT_TRUE(read.value().has_value());
  EXPECT_EQ(read.value()->user_id, "u2");

  ASSERT_TRUE(signin::vault_delete(identity_));
  read = signin::read_shared_record(identity_);
  ASSERT_TRUE(read);
  EXPECT_FALSE(read.value().has_value());
}

// Lookups go by attributes, so a changed label would pass the store and read tests unnoticed; only
// the search listing shows it.
TEST_F(KeyringTest, NewItemCarriesTheSharedLabel) {
  ASSERT_TRUE(signin::vault_store(identity_, signin::shared_record_to_json(record("u1", 5))));
  std::string listing;
  ASSERT_EQ(run_process({"secret-tool", "search", "service", kService, "username", "shared"},
                        {}, 30s, &listing),
            0);
  EXPECT_NE(listing.find("label = Password for 'shared' on 'io.morva.desktop.signin'"),
            std::string::npos)
      << listing;
}

// The token in the version 2 case is long enough to be accepted, so the version alone rules that
// record out. The lookup after the read shows that reading neither deletes nor rewrites a secret
// it can't parse. Each round's store overwrites the one before.
TEST_F(KeyringTest, MalformedSecretReadsAsNoRecordAndIsLeftAlone) {
  for (const std::string secret : {"not json", R"({"v":2,"user_id":"u1","refresh_token":"abcdefghijklmnop"})", ""}) {
    ASSERT_TRUE(signin::vault_store(identity_, secret));
    const auto read = signin::read_shared_record(identity_);
    ASSERT_TRUE(read) << read.error().message;
    EXPECT_FALSE(read.value().has_value()) << secret;
    EXPECT_EQ(secret_tool_lookup(), secret);
  }
}

TEST_F(KeyringTest, ItemOfAnotherClientIsRead) {
  if (!signin_test::has_program("secret-tool")) GTEST_SKIP() << "secret-tool is missing";
  const std::string text = signin::shared_record_to_json(record("u9", 9));
  // secret-tool reads the secret from standard input, which the second argument supplies. The
  // label differs from the one vault_store gives, so the read below works only if items are
  // matched by service and username.
  ASSERT_EQ(run_process({"secret-tool", "store", "--label=x", "service", kService, "username",
                         "shared"},
                        text),
            0);
  auto read = signin::read_shared_record(identity_);
  ASSERT_TRUE(read) << read.error().message;
  ASSERT_TRUE(read.value().has_value());
  EXPECT_EQ(read.value()->user_id, "u9");

  // Storing replaces that item's secret instead of adding a second item.
  ASSERT_TRUE(signin::vault_store(identity_, signin::shared_record_to_json(record("u8", 8))));
  read = signin::read_shared_record(identity_);
  ASSERT_TRUE(read) << read.error().message;
  EXPECT_EQ(read.value()->user_id, "u8");
}

TEST_F(KeyringTest, SeveralMatchingItemsAreAnError) {
  if (!signin_test::has_program("secret-tool")) GTEST_SKIP() << "secret-tool is missing";
  const std::string text = signin::shared_record_to_json(record("u1", 1));
  // secret-tool replaces an item whose attributes are all equal, so the differing "extra" value is
  // what keeps two items apart. Both still match a search for service and username.
  for (const char* extra : {"1", "2"}) {
    ASSERT_EQ(run_process({"secret-tool", "store", "--label=x", "service", kService, "username",
                           "shared", "extra", extra},
                          text),
              0);
  }
  // With two candidates, reading, storing and deleting each refuse instead of picking one, so
  // neither item is changed by accident.
  EXPECT_FALSE(signin::read_shared_record(identity_));
  EXPECT_FALSE(signin::vault_store(identity_, text));
  EXPECT_FALSE(signin::vault_delete(identity_));
  // Clears both items at once. vault_delete has just been shown to refuse here, so TearDown could
  // not remove them and the next test's SetUp would fail.
  EXPECT_EQ(run_process({"secret-tool", "clear", "service", kService, "username", "shared"}), 0);
}

// The byte 0xff cannot occur in UTF-8. The store takes it, but the read reports an error, unlike
// "not json" above, which is valid text and reads as no record.
TEST_F(KeyringTest, SecretThatIsNotUtf8IsAnError) {
  ASSERT_TRUE(signin::vault_store(identity_, "abc\xff"));
  EXPECT_FALSE(signin::read_shared_record(identity_));
}

// sign_out against the real store and the local HTTPS server.
class SignOutTest : public KeyringTest {
 protected:
  // One server serves the whole suite. Without a keyring it isn't started and server_ stays null,
  // which SetUp must not dereference.
  static void SetUpTestSuite() {
    if (!keyring_available()) return;
    server_ = std::make_unique<signin_test::HttpsTestServer>();
    // SSL_CERT_FILE makes the test server's own CA known to the client. The server comes first
    // because it provides the file.
    ca_env_ = std::make_unique<signin_test::ScopedEnv>("SSL_CERT_FILE",
                                                       server_->ca_file().string());
  }
  static void TearDownTestSuite() {
    // Reverse order of the setup: the variable is restored before the server whose CA file it
    // names goes away.
    ca_env_.reset();
    server_.reset();
  }
  void SetUp() override {
    KeyringTest::SetUp();
    // GTEST_SKIP in the base SetUp returns only from that function. Without this check the next
    // line would use a null server_.
    if (IsSkipped()) return;
    if (!server_->failure().empty()) GTEST_SKIP() << server_->failure();
    // The server outlives each test, so requests from an earlier test would otherwise spoil the
    // counts.
    server_->clear_requests();
    server_->set_script({{"/api/auth/logout", {{"status", 204}}}});
  }

  // The "signin" directory doesn't exist yet, so sign_out has to create it before it can write its
  // marker there.
  signin::SharedSigninContext context() const {
    return signin::SharedSigninContext{identity_, signin::signin_http_client(),
                                       temp_.path() / "signin", signin::kDeviceLockTimeout,
                                       server_->origin()};
  }

  // A fresh directory for each test keeps one test's marker and lock file from reaching the next,
  // while the server below is shared.
  signin_test::TempDir temp_;
  static std::unique_ptr<signin_test::HttpsTestServer> server_;
  static std::unique_ptr<signin_test::ScopedEnv> ca_env_;
};

std::unique_ptr<signin_test::HttpsTestServer> SignOutTest::server_;
std::unique_ptr<signin_test::ScopedEnv> SignOutTest::ca_env_;

TEST_F(SignOutTest, EndsTheStoredSessionEverywhere) {
  ASSERT_TRUE(signin::vault_store(identity_, signin::shared_record_to_json(record("u1", 5))));
  const auto ctx = context();
  // Taken before the call, so the stamp written during it can be equal or later but not earlier.
  const std::int64_t before = signin::now_ms();
  const auto result = signin::sign_out(ctx);
  ASSERT_TRUE(result) << result.error().display_text();
  // The value tells whether there was a session to end: true here, false in the test without a
  // record, though both calls succeed.
  EXPECT_TRUE(result.value());

  const auto requests = server_->requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].at("path"), "/api/auth/logout");
  // Compared as exact text, so the order of the two keys and the lack of spaces count as well.
  EXPECT_EQ(requests[0].at("body"), R"({"everywhere":true,"refreshToken":")" + kToken + R"("})");

  const auto read = signin::read_shared_record(identity_);
  ASSERT_TRUE(read);
  EXPECT_FALSE(read.value().has_value());
  EXPECT_GE(signin::read_signed_out_at(ctx.dir), before);
  EXPECT_FALSE(std::filesystem::exists(ctx.dir / "device.lock"));
}

TEST_F(SignOutTest, WithoutARecordStillStampsAndSendsNothing) {
  const auto ctx = context();
  const auto result = signin::sign_out(ctx);
  ASSERT_TRUE(result) << result.error().display_text();
  EXPECT_FALSE(result.value());
  EXPECT_TRUE(server_->requests().empty());
  const std::int64_t first = signin::read_signed_out_at(ctx.dir);
  EXPECT_GT(first, 0);
  const std::string marker = signin_test::read_file(ctx.dir / "signed-out-at");
  EXPECT_EQ(marker, std::to_string(first) + "\n");
}

TEST_F(SignOutTest, EveryStampIsLargerThanTheOneBefore) {
  const auto ctx = context();
  // The marker lies 1,000 seconds ahead of the clock, so the clock can't supply a larger stamp.
  // Each sign-out then has to count up from the marker: future, future + 1, future + 2.
  const std::int64_t future = signin::now_ms() + 1'000'000;
  ASSERT_TRUE(signin::write_signed_out_at(ctx.dir, future));
  ASSERT_TRUE(signin::sign_out(ctx));
  EXPECT_EQ(signin::read_signed_out_at(ctx.dir), future + 1);
  ASSERT_TRUE(signin::sign_out(ctx));
  EXPECT_EQ(signin::read_signed_out_at(ctx.dir), future + 2);
}

// A FIFO in place of the marker must not hold the sign-out (and the device
// lock with it): it is replaced by a regular marker.
TEST_F(SignOutTest, AFifoAsTheMarkerDoesNotHoldTheSignOut) {
  ASSERT_TRUE(signin::vault_store(identity_, signin::shared_record_to_json(record("u1", 5))));
  const auto ctx = context();
  std::filesystem::create_directories(ctx.dir);
  const auto marker = ctx.dir / "signed-out-at";
  ASSERT_EQ(::mkfifo(marker.c_str(), 0600), 0);
  const std::int64_t before = signin::now_ms();

  // sign_out runs on its own thread so that a blocked call shows up as a timeout and does not hang
  // the test program.
  auto done = std::async(std::launch::async, [&ctx] { return signin::sign_out(ctx); });
  if (done.wait_for(10s) != std::future_status::ready) {
    ADD_FAILURE() << "sign-out blocked on the marker";
    // Opening with O_RDWR gives the FIFO a reader and a writer at once, so an open waiting for the
    // other end returns. Without it, get() below could wait forever.
    const int fd = ::open(marker.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);  // lets it go
    std::this_thread::sleep_for(100ms);
    if (fd >= 0) ::close(fd);
  }
  const auto result = done.get();
  ASSERT_TRUE(result) << result.error().display_text();
  EXPECT_TRUE(result.value());
  struct stat info {};
  ASSERT_EQ(::lstat(marker.c_str(), &info), 0);
  EXPECT_TRUE(S_ISREG(info.st_mode));
  EXPECT_GE(signin::read_signed_out_at(ctx.dir), before);
  EXPECT_FALSE(std::filesystem::exists(ctx.dir / "device.lock"));
}

TEST_F(SignOutTest, BusyWhenTheLockIsHeldElsewhere) {
  ASSERT_TRUE(signin::vault_store(identity_, signin::shared_record_to_json(record("u1", 5))));
  auto ctx = context();
  ctx.lock_timeout = 100ms;
  // The lock is taken in this same process and still has to keep sign_out out. The checks below
  // show that the lock comes before any effect: no request, the record kept, no stamp.
  auto held = signin::acquire_device_lock(ctx.dir, 0s);
  ASSERT_TRUE(held);
  const auto result = signin::sign_out(ctx);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), signin::SigninError::busy());
  EXPECT_EQ(result.error().display_text(), "busy");
  EXPECT_TRUE(server_->requests().empty());
  const auto read = signin::read_shared_record(identity_);
  ASSERT_TRUE(read);
  EXPECT_TRUE(read.value().has_value());
  EXPECT_EQ(signin::read_signed_out_at(ctx.dir), 0);
}

TEST(SigninErrorText, DisplayTexts) {
  EXPECT_EQ(signin::SigninError::busy().display_text(), "busy");
  EXPECT_EQ(signin::SigninError::refused().display_text(), "refused");
  EXPECT_EQ(signin::SigninError::no_vault().display_text(), "no-vault");
  EXPECT_EQ(signin::SigninError::other("bad-ticket").display_text(), "bad-ticket");
}

// Run alone by with-keyring.sh on the private bus before the keyring starts.
TEST(NoSecretService, IsAnErrorNotAbsence) {
  // This run has a flag of its own because keyring_available() stands for a bus where the keyring
  // is running.
  const char* flag = std::getenv("SIGNIN_NO_SECRET_SERVICE");
  if (flag == nullptr || std::string(flag) != "1") GTEST_SKIP() << "run through with-keyring.sh";
  const auto identity = signin::vault_identity("morva.io");
  const auto read = signin::read_shared_record(identity);
  // Reported as absence, this would let sign_out succeed as if no one were signed in, while a
  // session might still be stored.
  ASSERT_FALSE(read);
  std::cout << "no service: " << read.error().message << "\n";
  EXPECT_FALSE(signin::vault_store(identity, "x"));
  EXPECT_FALSE(signin::vault_delete(identity));

  const signin_test::TempDir temp;
  // No test server is needed, because the error has to come from the vault and not from a
  // connection attempt.
  const signin::SharedSigninContext ctx{identity, signin::signin_http_client(),
                                        temp.path() / "signin", 3s, "https://127.0.0.1:1"};
  const auto result = signin::sign_out(ctx);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), signin::SigninError::no_vault());
  // The device lock must not leave its file behind when sign_out fails, either.
  EXPECT_FALSE(std::filesystem::exists(ctx.dir / "device.lock"));
}

// Run last and alone by with-keyring.sh: it locks the default collection and
// nothing unlocks it again.
TEST(KeyringLocked, LockedCollectionIsAnErrorNotAbsence) {
  if (!keyring_available()) GTEST_SKIP() << "run through with-keyring.sh";
  const auto identity = signin::vault_identity("morva.io");
  const std::string text =
      signin::shared_record_to_json(signin::SharedRecord{1, "u1", kToken, 5});
  // The item has to go in before the lock, since storing into the locked collection fails, as
  // checked further down.
  ASSERT_TRUE(signin::vault_store(identity, text));
  ASSERT_EQ(run_process({"dbus-send", "--session", "--print-reply",
                         "--dest=org.freedesktop.secrets", "/org/freedesktop/secrets",
                         "org.freedesktop.Secret.Service.Lock",
                         "array:objpath:/org/freedesktop/secrets/collection/login"}),
            0);
  const auto read = signin::read_shared_record(identity);
  ASSERT_FALSE(read);
  EXPECT_FALSE(read.error().message.empty());
  std::cout << "locked item: " << read.error().message << "\n";
  // An identity with no item at all: the locked collection may hide it.
  const auto absent = signin::read_shared_record(signin::vault_identity("other.example"));
  ASSERT_FALSE(absent);
  std::cout << "locked, no item: " << absent.error().message << "\n";
  EXPECT_FALSE(signin::vault_store(identity, text));
  EXPECT_FALSE(signin::vault_delete(identity));

  const signin_test::TempDir temp;
  const signin::SharedSigninContext ctx{identity, signin::signin_http_client(),
                                        temp.path() / "signin", 3s, "https://127.0.0.1:1"};
  const auto result = signin::sign_out(ctx);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().display_text(), "no-vault");
  // 0 means no marker. A sign-out that could not reach the record must not stamp the device as
  // signed out.
  EXPECT_EQ(signin::read_signed_out_at(ctx.dir), 0);
}

}  // namespace
