/*
 * Reads a layout's XML in one forward pass and builds a tree of XmlNode values. ParseXml makes a
 * Parser for a single text; Document skips what may surround the root and calls Element, which
 * recurses for each child. The helpers share the position pos_ and the line counter line_. A
 * failing step stores its reason in error_ and returns false up the recursion, and Document turns
 * that into one error with the line reached.
 */
#include "core/markup.h"

#include <cstdint>

#include "zov/uikit/text_edit_model.h"

namespace zov::uikit {

// The view points into this node's storage and lasts only while the attributes stay unchanged. The
// first of duplicate keys wins, and an absent key looks the same as an empty value.
std::string_view XmlNode::Attribute(std::string_view key) const {
  for (const auto& [k, v] : attributes) {
    if (k == key) return v;
  }
  return {};
}

namespace {

class Parser {
 public:
  explicit Parser(std::string_view text) : s_(text) {}

  Result<XmlNode> Document() {
    // The byte order mark is three bytes before the first line, so pos_ can jump over it without
    // Advance.
    if (s_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;
    SkipMisc();
    if (pos_ >= s_.size() || s_[pos_] != '<') return Fail("no root element");
    XmlNode root;
    if (!Element(&root)) return Fail(error_);
    SkipMisc();
    // Comments and processing instructions may follow the root; a second element or stray text is
    // refused.
    if (pos_ < s_.size()) return Fail("text after the root element");
    return root;
  }

 private:
  Result<XmlNode> Fail(const std::string& why) {
    return Result<XmlNode>::Fail(22, "layout XML line " + std::to_string(line_) + ": " + why);
  }

  // Every move that may cross a newline must go through here, or line_ falls behind and errors
  // name the wrong line. It stops at the end of the text, so pos_ never exceeds s_.size() and
  // substr(pos_) stays legal.
  void Advance(size_t n) {
    for (size_t i = 0; i < n && pos_ < s_.size(); ++i, ++pos_) {
      if (s_[pos_] == '\n') ++line_;
    }
  }
  bool StartsWith(std::string_view p) const { return s_.substr(pos_, p.size()) == p; }
  void SkipSpace() {
    while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t' || s_[pos_] == '\r' || s_[pos_] == '\n'))
      Advance(1);
  }
  // Leaves pos_ untouched when the end mark is missing, so the caller can still report the place.
  bool SkipUntil(std::string_view end) {
    size_t at = s_.find(end, pos_);
    if (at == std::string_view::npos) return false;
    Advance(at + end.size() - pos_);
    return true;
  }
  // Declarations, comments, processing instructions and white space.
  void SkipMisc() {
    for (;;) {
      SkipSpace();
      if (StartsWith("<?")) {
        // An unterminated construct is left in place. Before the root, Element then fails on it
        // because '?' or '!' cannot start a name.
        if (!SkipUntil("?>")) return;
      } else if (StartsWith("<!--")) {
        if (!SkipUntil("-->")) return;
      } else if (StartsWith("<!DOCTYPE")) {
        if (!SkipUntil(">")) return;
      } else {
        return;
      }
    }
  }
  static bool NameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-' || c == '.' || c == ':' || static_cast<unsigned char>(c) >= 0x80;
  }
  // Moves pos_ directly, since no name character is a newline. An empty result means no name
  // stands here, and callers treat that as an error.
  std::string Name() {
    size_t start = pos_;
    while (pos_ < s_.size() && NameChar(s_[pos_])) ++pos_;
    return std::string(s_.substr(start, pos_ - start));
  }
  bool Unescape(std::string_view raw, std::string* out) {
    out->clear();
    for (size_t i = 0; i < raw.size(); ++i) {
      if (raw[i] != '&') {
        out->push_back(raw[i]);
        continue;
      }
      // For "a&lt;b" i is 1 and semi is 4, so ent is "lt"; setting i to semi below lets the loop
      // go on at 'b'.
      size_t semi = raw.find(';', i);
      if (semi == std::string_view::npos) {
        error_ = "unterminated entity";
        return false;
      }
      std::string_view ent = raw.substr(i + 1, semi - i - 1);
      if (ent == "lt") {
        out->push_back('<');
      } else if (ent == "gt") {
        out->push_back('>');
      } else if (ent == "amp") {
        out->push_back('&');
      } else if (ent == "quot") {
        out->push_back('"');
      } else if (ent == "apos") {
        out->push_back('\'');
      } else if (!ent.empty() && ent[0] == '#') {
        uint32_t cp = 0;
        bool hex = ent.size() > 1 && (ent[1] == 'x' || ent[1] == 'X');
        // Digits start after "#" or "#x". "&#x41;" runs 4, then 4 * 16 + 1 = 65, which is 'A';
        // "&#65;" gives the same through base 10.
        for (size_t k = hex ? 2 : 1; k < ent.size(); ++k) {
          char c = ent[k];
          int d = c >= '0' && c <= '9'          ? c - '0'
                  : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10
                  : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                : -1;
          // Testing cp before it is multiplied keeps the next step within 32 bits, however many
          // digits follow.
          if (d < 0 || cp > 0x10FFFF) {
            error_ = "bad character reference &" + std::string(ent) + ";";
            return false;
          }
          cp = cp * (hex ? 16 : 10) + static_cast<uint32_t>(d);
        }
        out->append(EncodeUtf8(cp));
      } else {
        error_ = "unknown entity &" + std::string(ent) + ";";
        return false;
      }
      i = semi;
    }
    return true;
  }
  // Expects pos_ on the '<' of a start tag and, on success, leaves it just past the element's end.
  bool Element(XmlNode* node) {
    node->line = line_;
    Advance(1);  // '<'
    node->name = Name();
    if (node->name.empty()) {
      error_ = "element without a name";
      return false;
    }
    for (;;) {
      SkipSpace();
      if (pos_ >= s_.size()) {
        error_ = "unterminated element <" + node->name + ">";
        return false;
      }
      if (StartsWith("/>")) {
        Advance(2);
        return true;
      }
      if (s_[pos_] == '>') {
        Advance(1);
        break;
      }
      std::string key = Name();
      if (key.empty()) {
        error_ = "bad attribute in <" + node->name + ">";
        return false;
      }
      SkipSpace();
      if (pos_ >= s_.size() || s_[pos_] != '=') {
        error_ = "attribute " + key + " of <" + node->name + "> has no value";
        return false;
      }
      Advance(1);
      SkipSpace();
      if (pos_ >= s_.size() || (s_[pos_] != '"' && s_[pos_] != '\'')) {
        error_ = "attribute " + key + " of <" + node->name + "> is not quoted";
        return false;
      }
      char quote = s_[pos_];
      // The value runs to the next quote of the same kind, so it may hold the other kind as well
      // as '>'.
      size_t end = s_.find(quote, pos_ + 1);
      if (end == std::string_view::npos) {
        error_ = "unterminated value of " + key;
        return false;
      }
      std::string value;
      // Decoding comes before Advance, so a bad entity is reported at the line where the value
      // starts.
      if (!Unescape(s_.substr(pos_ + 1, end - pos_ - 1), &value)) return false;
      Advance(end + 1 - pos_);
      node->attributes.emplace_back(std::move(key), std::move(value));
    }
    // Content: child elements, comments and ignored text up to the end tag.
    for (;;) {
      // Text between tags is passed over by jumping to the next '<'.
      size_t lt = s_.find('<', pos_);
      if (lt == std::string_view::npos) {
        error_ = "element <" + node->name + "> is not closed";
        return false;
      }
      Advance(lt - pos_);
      if (StartsWith("<!--")) {
        if (!SkipUntil("-->")) {
          error_ = "unterminated comment";
          return false;
        }
      } else if (StartsWith("<![CDATA[")) {
        if (!SkipUntil("]]>")) {
          error_ = "unterminated CDATA";
          return false;
        }
      } else if (StartsWith("<?")) {
        if (!SkipUntil("?>")) {
          error_ = "unterminated processing instruction";
          return false;
        }
      } else if (StartsWith("</")) {
        Advance(2);
        std::string end_name = Name();
        SkipSpace();
        // End tags must match the innermost open element exactly, case included; spaces are
        // allowed only after the name.
        if (end_name != node->name || pos_ >= s_.size() || s_[pos_] != '>') {
          error_ = "</" + end_name + "> does not close <" + node->name + ">";
          return false;
        }
        Advance(1);
        return true;
      } else {
        node->children.emplace_back();
        // The pointer to the new child stays valid, because the recursion adds only to that
        // child's own list and not to this one.
        if (!Element(&node->children.back())) return false;
      }
    }
  }

  std::string_view s_;
  size_t pos_ = 0;
  int line_ = 1;
  std::string error_;
};

}  // namespace

Result<XmlNode> ParseXml(std::string_view text) {
  return Parser(text).Document();
}

}  // namespace zov::uikit
