// Owning handles for GLib-based objects, so every reference taken is dropped.
#pragma once

#include <glib-object.h>

#include <memory>
#include <utility>

namespace host {

struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};

// Owns one reference of a GObject. `adopt` takes over a reference the caller
// already holds; `retain` takes a new one.
template <class T>
class GRef {
 public:
  GRef() = default;
  static GRef adopt(T* object) { return GRef(object); }
  static GRef retain(T* object) {
    if (object) g_object_ref(object);
    return GRef(object);
  }

  T* get() const { return object_.get(); }
  T* release() { return object_.release(); }
  explicit operator bool() const { return object_ != nullptr; }

 private:
  explicit GRef(T* object) : object_(object) {}
  std::unique_ptr<T, GObjectUnref> object_;
};

struct GFreeDeleter {
  void operator()(gpointer memory) const { g_free(memory); }
};

// Owns a string allocated by GLib.
using GCharPtr = std::unique_ptr<gchar, GFreeDeleter>;

struct GErrorDeleter {
  void operator()(GError* error) const { g_error_free(error); }
};

using GErrorPtr = std::unique_ptr<GError, GErrorDeleter>;

struct GBytesUnref {
  void operator()(GBytes* bytes) const { g_bytes_unref(bytes); }
};

using GBytesPtr = std::unique_ptr<GBytes, GBytesUnref>;

}  // namespace host
