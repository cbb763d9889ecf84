// The embedded access-control data as text: the eleven permission manifests
// and the one capability, ready to hand to the host's resolver.
#pragma once

#include <span>
#include <string_view>

namespace capabilities {

// The permission manifests (JSON), the program's own first, then the core
// manifests.
std::span<const std::string_view> manifest_texts();

// The capability (JSON). Its URL patterns hold the placeholders
// {platform_host}, {second_host} and {platform_domain}.
std::string_view capability_text();

}  // namespace capabilities
