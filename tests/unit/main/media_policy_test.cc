/*
 * Checks the two steps that decide a page's permission requests: the start address is reduced to
 * one allowed host, and each request is then judged by its kind and by the host of the asking
 * page. Geolocation and user media can be granted; the other kinds listed here are denied even on
 * the allowed host.
 */
#include "media_policy.h"

#include <gtest/gtest.h>

namespace shell {
namespace {

using host::PermissionDecision;
using host::PermissionKind;

TEST(MediaPolicy, AllowedHostOfTheStartAddress) {
  // The host is lowercased and loses its port, so it can be compared directly. An address without
  // a proper scheme gives no host at all.
  EXPECT_EQ(allowed_media_host("https://Console.MORVA.io:8443/app/market"), "console.morva.io");
  EXPECT_EQ(allowed_media_host("index.html"), std::nullopt);
  EXPECT_EQ(allowed_media_host("http//broken"), std::nullopt);
}

TEST(MediaPolicy, LocationAndMediaOnlyOnTheAllowedHost) {
  const std::optional<std::string> allowed = "console.morva.io";
  struct Case {
    PermissionKind kind;
    const char* page;
    std::optional<std::string> allowed;
    PermissionDecision decision;
  };
  // Scheme and port do not matter, but the host must match in full: neither a sibling subdomain
  // nor a longer name that merely begins with the allowed host passes. Pages without a host are
  // denied, and without an allowed host even the usual page is.
  const Case cases[] = {
      {PermissionKind::Geolocation, "https://console.morva.io/app/market", allowed, PermissionDecision::Allow},
      {PermissionKind::UserMedia, "https://console.morva.io/call", allowed, PermissionDecision::Allow},
      {PermissionKind::UserMedia, "http://console.morva.io:8443/", allowed, PermissionDecision::Allow},
      {PermissionKind::Notification, "https://console.morva.io/", allowed, PermissionDecision::Deny},
      {PermissionKind::DeviceInfo, "https://console.morva.io/", allowed, PermissionDecision::Deny},
      {PermissionKind::PointerLock, "https://console.morva.io/", allowed, PermissionDecision::Deny},
      {PermissionKind::Other, "https://console.morva.io/", allowed, PermissionDecision::Deny},
      {PermissionKind::Geolocation, "https://a.morva.io/", allowed, PermissionDecision::Deny},
      {PermissionKind::UserMedia, "https://console.morva.io.evil.example/", allowed, PermissionDecision::Deny},
      {PermissionKind::Geolocation, "", allowed, PermissionDecision::Deny},
      {PermissionKind::Geolocation, "about:blank", allowed, PermissionDecision::Deny},
      {PermissionKind::Geolocation, "https://console.morva.io/", std::nullopt, PermissionDecision::Deny},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decide_permission({c.kind, c.page}, c.allowed), c.decision) << c.page;
  }
}

}  // namespace
}  // namespace shell
