/*
 * Hands out numeric ids for shared resources and looks them up, finds their id or drops them
 * again; ids come from a counter, so closing one does not free it for the next add.
 */
#include "host/plugins/resource_table.h"

namespace host::plugins {

std::string ResourceTable::unknown(ResourceId rid) { return "resource id " + std::to_string(rid) + " is invalid"; }

ResourceId ResourceTable::add(std::shared_ptr<Resource> resource) {
  const ResourceId rid = next_++;
  resources_.emplace(rid, std::move(resource));
  return rid;
}

std::shared_ptr<Resource> ResourceTable::find(ResourceId rid) const {
  const auto found = resources_.find(rid);
  // The caller gets its own share, so the resource survives a close while in use.
  return found == resources_.end() ? nullptr : found->second;
}

Status ResourceTable::close(ResourceId rid) {
  if (resources_.erase(rid) == 0) return Error{unknown(rid)};
  return success();
}

ResourceId ResourceTable::id_of(const Resource* resource) const {
  for (const auto& [rid, held] : resources_) {
    if (held.get() == resource) return rid;
  }
  return 0;
}

}  // namespace host::plugins
