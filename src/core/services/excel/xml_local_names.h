#pragma once

#include <cstring>
#include <string>

#include <pugixml.hpp>

namespace vorda::xlsx {

// Package parts may bind their namespaces to any prefix, so elements are
// found by their local names and new ones take the prefix of their parent.

inline std::string localName(const char* name)
{
    const char* colon = std::strrchr(name, ':');
    return colon ? colon + 1 : name;
}

// "x:" for <x:sheet>, empty for an unprefixed element.
inline std::string prefixOf(const pugi::xml_node& node)
{
    const std::string name = node.name();
    const auto colon = name.find(':');
    return colon == std::string::npos ? std::string() : name.substr(0, colon + 1);
}

inline pugi::xml_node child(const pugi::xml_node& parent, const char* local)
{
    for (pugi::xml_node node : parent.children())
        if (node.type() == pugi::node_element && localName(node.name()) == local)
            return node;
    return {};
}

} // namespace vorda::xlsx
