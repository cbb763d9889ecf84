/*
 * Ties location and media capture to the start address's host through a permission hook. The
 * allowed host is worked out once, when the hook is installed, while the page address is parsed
 * again for each request. An absent host on either side means refusal.
 */
#include "media_policy.h"

#include "url/url.h"

namespace shell {

std::optional<std::string> allowed_media_host(std::string_view start_url) {
  const auto parsed = url::parse(start_url);
  if (!parsed || !parsed->host) return std::nullopt;
  return parsed->host;
}

host::PermissionDecision decide_permission(const host::PermissionRequest& request,
                                           const std::optional<std::string>& allowed_host) {
  using Kind = host::PermissionKind;
  if (request.kind != Kind::Geolocation && request.kind != Kind::UserMedia) return host::PermissionDecision::Deny;
  if (!allowed_host) return host::PermissionDecision::Deny;
  // Only the top-level page counts, whichever frame asks; scheme and port are
  // not compared.
  const auto page = url::parse(request.page_url);
  if (!page || !page->host || *page->host != *allowed_host) return host::PermissionDecision::Deny;
  return host::PermissionDecision::Allow;
}

host::Status apply_media_policy(const host::WindowHandle& window, std::string_view start_url) {
  if (auto enabled = window.enable_webrtc_media(); !enabled) return enabled;
  // A prefix test that matches both http and https; other addresses keep WebRTC enabled but get no
  // hook.
  if (!start_url.starts_with("http")) return host::success();
  return window.set_permission_hook(
      [allowed = allowed_media_host(start_url)](const host::PermissionRequest& request) {
        return decide_permission(request, allowed);
      });
}

}  // namespace shell
