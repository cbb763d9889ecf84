// What a new window is made with.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace host {

// Either an external address or a page of the application's own assets.
struct WindowAddress {
  enum class Kind { External, AppPage };
  Kind kind = Kind::AppPage;
  std::string location;  // the URL, or the page path such as "index.html"

  static WindowAddress external(std::string url) { return {Kind::External, std::move(url)}; }
  static WindowAddress app_page(std::string path) { return {Kind::AppPage, std::move(path)}; }
};

struct LogicalSize {
  double width = 0;
  double height = 0;
};

struct WindowOptions {
  std::string label;
  WindowAddress address;
  std::string title;
  LogicalSize inner_size{800, 600};
  std::optional<LogicalSize> min_inner_size;
  bool maximized = false;
  bool visible = true;
  bool resizable = true;
  bool decorations = true;
  bool focused = true;
  // Injected at document start into the top frame only, in this order.
  std::vector<std::string> init_scripts;
};

}  // namespace host
