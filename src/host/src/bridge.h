// The native side of the command bridge: the message channel of a webview,
// the key check and the single reply of every call.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "host/result.h"

typedef struct _WebKitUserContentManager WebKitUserContentManager;

namespace host {

class Window;

// The name of the script-message channel pages post calls to.
inline constexpr const char* kBridgeChannel = "webhost";

// The page script that defines the bridge objects, with the key filled in.
std::string bridge_script(std::string_view key, bool global_page_api);

// Fills `size` bytes at `buffer` with random bytes, as getrandom does:
// returns how many it filled, or -1 with errno set.
using RandomFill = std::function<long(unsigned char* buffer, std::size_t size)>;

// How often an interrupted or not yet ready source is asked again.
inline constexpr int kKeyRetries = 100;

// A random key of 32 hex digits from `fill`; an error when it keeps failing
// or fails otherwise than by an interruption.
Result<std::string> invocation_key_from(const RandomFill& fill);

// A fresh random key for one run of the program. Without one no page could
// be trusted, so failing to make it ends the program with a message.
std::string make_invocation_key();

// Listens for calls on `manager`, which belongs to `window`'s webview.
void attach_bridge(WebKitUserContentManager* manager, Window& window);

}  // namespace host
