#pragma once
// Internal: a small XML reader for layouts (elements, attributes, comments,
// the XML declaration, entities). Text content is not kept.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zov/result.h"

namespace zov::uikit {

struct XmlNode {
  std::string name;
  std::vector<std::pair<std::string, std::string>> attributes;
  std::vector<XmlNode> children;
  int line = 0;

  // Empty when absent.
  std::string_view Attribute(std::string_view key) const;
};

// The document's root element, or an error naming the line.
Result<XmlNode> ParseXml(std::string_view text);

}  // namespace zov::uikit
