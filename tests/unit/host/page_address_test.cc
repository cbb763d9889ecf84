/*
 * Decides which addresses count as the application's own pages and tracks the address of the page
 * a window shows. A commit replaces the address whatever it is, parses it and works out whether it
 * is local; follow then accepts only changes that stay on the committed page's scheme, host and
 * port. The order matters: before a first commit there is nothing to follow.
 */
#include "host/page_address.h"

#include <gtest/gtest.h>

#include "host/app.h"

namespace host {
namespace {

TEST(LocalPage, TheLocalSchemeOnLocalhostOnly) {
  const struct {
    const char* address;
    bool local;
  } cases[] = {
      {"webhost://localhost/index.html", true},
      {"webhost://localhost/", true},
      {"webhost://localhost/a/b?q#f", true},
      {"webhost://evil.example/x", false},
      {"webhost://localhost.evil.example/", false},
      {"webhost://LOCALHOST/", false},  // the host of a non-special scheme keeps its case
      {"webhost:///index.html", false},
      {"webhost:index.html", false},
      {"https://localhost/index.html", false},
      {"http://localhost/", false},
      {"webhostx://localhost/", false},
  };
  for (const auto& c : cases) {
    const auto parsed = url::parse(c.address);
    // Every address in the list parses, including those without a host, so a false below comes
    // from the locality check and not from a failed parse.
    ASSERT_TRUE(parsed) << c.address;
    EXPECT_EQ(is_local_page(*parsed), c.local) << c.address;
  }
  // Ties the two functions together: what local_page_url builds must pass is_local_page, or the
  // application's own page would not count as local.
  EXPECT_TRUE(is_local_page(*url::parse(local_page_url("index.html"))));
}

TEST(CommittedPage, ParsedOnceAtCommit) {
  CommittedPage page;
  EXPECT_EQ(page.address().text, "");
  EXPECT_FALSE(page.address().parsed);
  EXPECT_FALSE(page.address().local);

  page.commit("webhost://localhost/index.html");
  EXPECT_TRUE(page.address().local);
  page.commit("https://console.morva.io/app/market?x=1");
  ASSERT_TRUE(page.address().parsed);
  EXPECT_EQ(page.address().parsed->hostname(), "console.morva.io");
  EXPECT_FALSE(page.address().local);
  // Text that is no URL is still kept as the address, but the parsed form and the local flag of
  // the commit before it must not linger.
  page.commit("not a url");
  EXPECT_EQ(page.address().text, "not a url");
  EXPECT_FALSE(page.address().parsed);
  EXPECT_FALSE(page.address().local);
}

TEST(CommittedPage, FollowsAddressChangesWithinThePageOnly) {
  CommittedPage page;
  page.follow("https://console.morva.io/before-any-commit");
  EXPECT_EQ(page.address().text, "") << "nothing is shown before the first commit";

  page.commit("https://evil.example/start");
  // The history API and fragment links keep scheme, host and port.
  page.follow("https://evil.example/other?x#y");
  EXPECT_EQ(page.address().text, "https://evil.example/other?x#y");
  // A load in progress reports its address early; the old page still runs.
  for (const char* elsewhere : {"https://console.morva.io/app/market", "http://evil.example/start",
                                "https://evil.example:8443/start", "webhost://localhost/index.html",
                                "https://sub.evil.example/", "not a url"}) {
    // Each of these differs in scheme, host or port, or does not parse. Port 8443 against the
    // default port of https is enough to be refused, and so is a subdomain.
    page.follow(elsewhere);
    EXPECT_EQ(page.address().text, "https://evil.example/other?x#y") << elsewhere;
  }
  // The very address that follow refused above is accepted here, because a commit means that the
  // new page has taken over.
  page.commit("https://console.morva.io/app/market");
  EXPECT_EQ(page.address().parsed->hostname(), "console.morva.io");

  page.commit("webhost://localhost/index.html");
  // The scheme matches and only the host differs. The change is ignored as a whole, so text and
  // local flag keep describing the same page.
  page.follow("webhost://evil.example/index.html");
  EXPECT_TRUE(page.address().local);
  EXPECT_EQ(page.address().text, "webhost://localhost/index.html");
}

}  // namespace
}  // namespace host
