#pragma once
// U(): the gateways' texts are UTF-8 in the source; wx takes them through this
// one conversion, so no window depends on the locale's narrow encoding.

#include <wx/string.h>

#include <string>

namespace quorvel::gateway {

inline wxString U(const char* utf8) {
  return wxString::FromUTF8(utf8);
}

inline wxString U(const std::string& utf8) {
  return wxString::FromUTF8(utf8.data(), utf8.size());
}

}  // namespace quorvel::gateway
