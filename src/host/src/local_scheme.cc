/*
 * Answers requests on the local scheme from an AssetTable. For each request, serve parses the
 * address, checks its host, looks the path up and finishes with a stream over the page, or with a
 * not-found error. The table reaches it as the user data given at registration.
 */
#include "local_scheme.h"

#include <gio/gio.h>
#include <webkit2/webkit2.h>

#include <string>

#include "host/app.h"
#include "host/gobject.h"
#include "url/url.h"

namespace host {
namespace {

void fail(WebKitURISchemeRequest* request, const std::string& why) {
  GErrorPtr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, why.c_str()));
  webkit_uri_scheme_request_finish_error(request, error.get());
}

void serve(WebKitURISchemeRequest* request, gpointer data) {
  const auto& assets = *static_cast<const AssetTable*>(data);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  const auto parsed = url::parse(uri ? uri : "");
  if (!parsed || parsed->hostname() != kLocalHost) {
    fail(request, "no such page");
    return;
  }
  // Only the pages the table holds: "/" is not an alias of any of them.
  const std::string path = parsed->pathname();
  auto page = assets.load(path);
  if (!page) {
    fail(request, "no such page: " + path);
    return;
  }
  const auto size = static_cast<gint64>(page->size());
  // The engine may read the stream after serve has returned, so the page moves to the heap and is
  // deleted with the last reference to the bytes. The size is taken before the move empties the
  // page.
  auto* heap = new std::string(std::move(*page));
  GBytesPtr bytes(g_bytes_new_with_free_func(heap->data(), heap->size(),
                                             [](gpointer text) { delete static_cast<std::string*>(text); }, heap));
  GRef<GInputStream> stream = GRef<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
  const std::string type(mime_type_for_path(path));
  webkit_uri_scheme_request_finish(request, stream.get(), size, type.c_str());
}

}  // namespace

void register_local_scheme(WebKitWebContext* context, const AssetTable& assets) {
  const std::string scheme(kLocalScheme);
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), serve,
                                         const_cast<AssetTable*>(&assets), nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
}

}  // namespace host
