// Posting work to the GLib main context, and dropping what is still waiting
// when the loop ends so that nobody waits for it for ever.
#include "host/main_thread.h"

#include <glib.h>

#include <atomic>
#include <cstdio>
#include <exception>
#include <mutex>
#include <unordered_set>
#include <vector>

namespace host {
namespace {

GMainContext* main_context() { return g_main_context_default(); }

struct Posted {
  Job work;
  GSource* source = nullptr;  // one reference, held while it is pending
};

// The posted work that has not run yet; the loop's end drops it.
struct Pending {
  std::mutex mutex;
  std::unordered_set<Posted*> posted;
  std::atomic<bool> ended{false};
};

Pending& pending() {
  static Pending* state = new Pending;
  return *state;
}

gboolean run_posted(gpointer data) {
  auto* posted = static_cast<Posted*>(data);
  {
    Pending& p = pending();
    std::lock_guard lock(p.mutex);
    // Taken by the loop's end meanwhile: dropped there, not run here.
    if (p.posted.erase(posted) == 0) return G_SOURCE_REMOVE;
  }
  g_source_unref(posted->source);  // the context keeps it alive while it runs
  // Nothing may leave a GLib callback by exception.
  try {
    if (posted->work) posted->work();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "work posted to the main thread failed: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "work posted to the main thread failed: unknown exception\n");
  }
  return G_SOURCE_REMOVE;
}

void free_posted(gpointer data) { delete static_cast<Posted*>(data); }

}  // namespace

void post_to_main(Job work) {
  auto* posted = new Posted{std::move(work)};
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(source, run_posted, posted, free_posted);
  posted->source = source;
  {
    Pending& p = pending();
    std::lock_guard lock(p.mutex);
    if (!p.ended.load()) {
      p.posted.insert(posted);
      g_source_attach(source, main_context());
      return;
    }
  }
  // The loop has ended: releasing the unattached source drops the work.
  g_source_unref(source);
}

bool on_main_thread() { return g_main_context_is_owner(main_context()) != 0; }

void mark_main_loop_ended() {
  std::vector<Posted*> dropped;
  {
    Pending& p = pending();
    std::lock_guard lock(p.mutex);
    p.ended = true;
    dropped.assign(p.posted.begin(), p.posted.end());
    p.posted.clear();
  }
  for (Posted* posted : dropped) {
    GSource* source = posted->source;
    g_source_destroy(source);  // frees `posted`, dropping its work
    g_source_unref(source);
  }
}

bool main_loop_ended() { return pending().ended.load(); }

}  // namespace host
