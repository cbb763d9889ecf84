// Objects that pages hold by number (images, menus, menu items, tray icons),
// kept alive here until closed.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "host/result.h"

namespace host::plugins {

using ResourceId = std::uint32_t;

class Resource {
 public:
  virtual ~Resource() = default;
  // "image", "menu item" and the like, for error texts.
  virtual std::string_view kind() const = 0;
};

class ResourceTable {
 public:
  // Keeps `resource` and answers its new id; ids start at 1 and are never
  // given twice.
  ResourceId add(std::shared_ptr<Resource> resource);

  std::shared_ptr<Resource> find(ResourceId rid) const;

  // The resource as type T, or an error naming the id and what was wanted.
  template <class T>
  Result<std::shared_ptr<T>> get(ResourceId rid, std::string_view wanted) const {
    auto resource = find(rid);
    if (!resource) return Error{unknown(rid)};
    auto typed = std::dynamic_pointer_cast<T>(resource);
    if (!typed) return Error{"resource id " + std::to_string(rid) + " is not " + std::string(wanted)};
    return typed;
  }

  // Drops the table's hold on the resource.
  Status close(ResourceId rid);

  // The id under which `resource` is kept, or 0.
  ResourceId id_of(const Resource* resource) const;

  std::size_t size() const { return resources_.size(); }

  static std::string unknown(ResourceId rid);

 private:
  std::map<ResourceId, std::shared_ptr<Resource>> resources_;
  ResourceId next_ = 1;
};

}  // namespace host::plugins
