// The check of one command call against the resolved table, and the
// decision whether the call may go on to dispatch.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "host/acl/authority.h"
#include "host/acl/core_commands.h"
#include "url/url.h"

namespace host::acl {

// Who calls: the labels of the calling window and webview, and the page.
struct Caller {
  std::string_view window_label;
  std::string_view webview_label;
  bool page_is_local = false;
  // The page's address; a remote page without one matches no grant.
  const url::Url* page_address = nullptr;
};

// The grants of `command` that cover the call, in table order; empty when
// the call is not allowed. A covering denial empties the list.
std::vector<const CommandGrant*> covering_grants(const AccessAuthority& authority,
                                                 std::string_view command, const Caller& caller);

// The call may go on: to the core plugin named in `core`, or, when that is
// empty, to the application's dispatcher together with the grants.
struct Dispatch {
  std::optional<CoreCommand> core;
  std::vector<const CommandGrant*> grants;
};

// The call is refused; `message` is the error text for the page.
struct Refusal {
  std::string message;
};

using Decision = std::variant<Dispatch, Refusal>;

Decision decide(const AccessAuthority& authority, std::string_view command, const Caller& caller);

}  // namespace host::acl
