#include <limits>

#include "arg_helpers.h"
#include "host/args.h"
#include "image.h"
#include "plugin_tables.h"

namespace host::plugins {
namespace {

Result<std::uint32_t> side(const MoreArgs& args, std::string_view key) {
  auto value = args.value(key);
  if (!value) return value.error();
  auto number = whole_number(*value.value(), std::numeric_limits<std::uint32_t>::max(), "u32");
  if (!number) return args.invalid(key, number.error().message);
  return static_cast<std::uint32_t>(number.value());
}

Result<Json> keep(const SharedResources& resources, Result<std::shared_ptr<Image>> image) {
  if (!image) return image.error();
  return Json(resources->add(std::move(image).value()));
}

Result<Json> new_image(const Invocation& call, const SharedResources& resources) {
  const MoreArgs args(call);
  auto rgba = args.byte_list("rgba");
  if (!rgba) return rgba.error();
  auto width = side(args, "width");
  if (!width) return width.error();
  auto height = side(args, "height");
  if (!height) return height.error();
  return keep(resources, image_from_rgba(width.value(), height.value(), std::move(rgba).value()));
}

Result<Json> image_from_bytes(const Invocation& call, const SharedResources& resources) {
  // Raw bytes may come as the payload itself or as a list under `bytes`.
  if (const auto* raw = std::get_if<std::vector<std::uint8_t>>(&call.payload)) {
    return keep(resources, decode_image(*raw));
  }
  auto bytes = MoreArgs(call).byte_list("bytes");
  if (!bytes) return bytes.error();
  return keep(resources, decode_image(bytes.value()));
}

Result<Json> image_from_path(const Invocation& call, const SharedResources& resources) {
  auto path = Args(call.command, call.payload).text("path");
  if (!path) return path.error();
  return keep(resources, load_image(path.value()));
}

Result<std::shared_ptr<Image>> image_of(const Invocation& call, const SharedResources& resources) {
  auto rid = MoreArgs(call).resource_id("rid");
  if (!rid) return rid.error();
  return resources->get<Image>(rid.value(), "an image");
}

}  // namespace

CommandTable image_commands(SharedResources resources) {
  CommandTable table;
  table["new"] = [resources](Invocation call) { answer(call, new_image(call, resources)); };
  table["from_bytes"] = [resources](Invocation call) { answer(call, image_from_bytes(call, resources)); };
  table["from_path"] = [resources](Invocation call) { answer(call, image_from_path(call, resources)); };
  table["rgba"] = [resources](Invocation call) {
    auto image = image_of(call, resources);
    if (!image) return call.responder.reject(image.error().message);
    call.responder.resolve(Json(image.value()->rgba()));
  };
  table["size"] = [resources](Invocation call) {
    auto image = image_of(call, resources);
    if (!image) return call.responder.reject(image.error().message);
    call.responder.resolve(Json{{"width", image.value()->width()}, {"height", image.value()->height()}});
  };
  return table;
}

CommandTable resources_commands(SharedResources resources) {
  CommandTable table;
  table["close"] = [resources](Invocation call) {
    auto rid = MoreArgs(call).resource_id("rid");
    if (!rid) return call.responder.reject(rid.error().message);
    const Status closed = resources->close(rid.value());
    if (!closed) return call.responder.reject(closed.error().message);
    call.responder.resolve(nullptr);
  };
  return table;
}

}  // namespace host::plugins
