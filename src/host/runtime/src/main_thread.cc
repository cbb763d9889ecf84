#include "host/main_thread.h"

#include <glib.h>

#include <atomic>

namespace host {
namespace {

GMainContext* main_context() { return g_main_context_default(); }

gboolean run_posted(gpointer data) {
  auto* work = static_cast<std::function<void()>*>(data);
  (*work)();
  return G_SOURCE_REMOVE;
}

void free_posted(gpointer data) { delete static_cast<std::function<void()>*>(data); }

}  // namespace

void post_to_main(std::function<void()> work) {
  auto* heap = new std::function<void()>(std::move(work));
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(source, run_posted, heap, free_posted);
  g_source_attach(source, main_context());
  g_source_unref(source);
}

bool on_main_thread() { return g_main_context_is_owner(main_context()) != 0; }

}  // namespace host
