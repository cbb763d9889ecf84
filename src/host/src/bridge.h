// The native side of the command bridge: the message channel of a webview,
// the key check and the single reply of every call.
#pragma once

#include <string>
#include <string_view>

typedef struct _WebKitUserContentManager WebKitUserContentManager;

namespace host {

class Window;

// The name of the script-message channel pages post calls to.
inline constexpr const char* kBridgeChannel = "webhost";

// The page script that defines the bridge objects, with the key filled in.
std::string bridge_script(std::string_view key, bool global_page_api);

// A fresh random key for one run of the program.
std::string make_invocation_key();

// Listens for calls on `manager`, which belongs to `window`'s webview.
void attach_bridge(WebKitUserContentManager* manager, Window& window);

}  // namespace host
