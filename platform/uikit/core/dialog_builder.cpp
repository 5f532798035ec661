/*
 * Turns layout XML into a tree of controls. Build gets the text through LoadText, parses it, lets
 * ApplyWindow pass the fonts, defaults and attributes of a Window root to the manager, and then
 * gives Parse a temporary holder node, so that the root goes through the same code as nested
 * controls. Parse recurses through child elements and included layouts, attaching controls to
 * their container on the way. The callback, last error, unknown tags, control count and refused
 * flag are members that Build resets on entry, so one builder object can run only one build at a
 * time.
 */
#include "zov/uikit/dialog_builder.h"

#include <zov/ascii_text.h>

#include <algorithm>

#include "core/markup.h"
#include "zov/uikit/uikit.h"

namespace zov::uikit {
namespace {

// Counts nesting of includes only; plain nested elements pass the depth on unchanged. Depths 0 to
// 15 may include, and an include met at depth 16 is skipped.
constexpr int kMaxIncludeDepth = 16;
// Bounds that keep a bad or self-including layout from building until memory runs out.
constexpr int kMaxIncludeCount = 1000;
// Counted over the whole build. The include limits alone would not hold the size down: two nested
// includes with count 1000 already make 1000 * 1000 = 1000000 passes.
constexpr int kMaxControlsPerLayout = 200000;

}  // namespace

// Matches the lower-cased tag, so "VerticalLayout" and "verticallayout" give the same control. The
// caller owns the new object. Null means the tag is not built in; Parse then asks the callback,
// which therefore cannot replace a built-in tag.
CControlUI* CDialogBuilder::CreateBuiltinControl(std::string_view tag) {
  std::string t = zov::AsciiLower(tag);
  if (t == "control") return new CControlUI();
  if (t == "container") return new CContainerUI();
  if (t == "verticallayout") return new CVerticalLayoutUI();
  if (t == "horizontallayout") return new CHorizontalLayoutUI();
  if (t == "tablayout") return new CTabLayoutUI();
  if (t == "label") return new CLabelUI();
  if (t == "text") return new CTextUI();
  if (t == "button") return new CButtonUI();
  if (t == "option") return new COptionUI();
  if (t == "checkbox") return new CCheckBoxUI();
  if (t == "edit") return new CEditUI();
  if (t == "richedit") return new CRichEditUI();
  if (t == "combo") return new CComboUI();
  if (t == "list") return new CListUI();
  if (t == "listheader") return new CListHeaderUI();
  if (t == "listheaderitem") return new CListHeaderItemUI();
  if (t == "listhboxelement") return new CListHBoxElementUI();
  if (t == "listcontainerelement") return new CListContainerElementUI();
  if (t == "listlabelelement" || t == "listelement") return new CListLabelElementUI();
  if (t == "scrollbar") return new CScrollBarUI();
  return nullptr;
}

// The argument is either markup or the name of a layout, told apart by its first non-blank
// character: "  <Window/>" comes back unchanged, while "main.xml" is read from a skin. The
// builder's own skin goes first, then the manager's, then the process-wide one.
Result<std::string> CDialogBuilder::LoadText(std::string_view xml, CPaintManagerUI* manager) const {
  size_t first = xml.find_first_not_of(" \t\r\n");
  if (first != std::string_view::npos && xml[first] == '<') return std::string(xml);
  ISkinResources* skin = skin_;
  if (skin == nullptr && manager != nullptr) skin = manager->Skin();
  // Declared outside the block below so that the shared skin stays alive until ReadText has
  // returned.
  std::shared_ptr<ISkinResources> process;
  if (skin == nullptr) {
    process = ProcessSkin();
    skin = process.get();
  }
  if (skin == nullptr) {
    return Result<std::string>::Fail(2, "no skin to read layout \"" + std::string(xml) + "\" from");
  }
  return skin->ReadText(xml);
}

// Reduces a failed Build to null; the reason stays in last_error_.
CControlUI* CDialogBuilder::Create(std::string_view xml, std::string_view /*type*/,
                                   IDialogBuilderCallback* callback, CPaintManagerUI* manager,
                                   CControlUI* parent) {
  auto built = Build(xml, callback, manager, parent);
  return built ? built.value() : nullptr;
}

Result<CControlUI*> CDialogBuilder::Build(std::string_view xml, IDialogBuilderCallback* callback,
                                          CPaintManagerUI* manager, CControlUI* parent) {
  callback_ = callback;
  last_error_.clear();
  unknown_tags_.clear();
  built_controls_ = 0;
  refused_ = false;
  auto text = LoadText(xml, manager);
  if (!text) {
    last_error_ = text.message();
    return Result<CControlUI*>::Fail(text.code(), last_error_);
  }
  auto doc = ParseXml(*text);
  if (!doc) {
    last_error_ = doc.message();
    return Result<CControlUI*>::Fail(doc.code(), last_error_);
  }
  const XmlNode& root = *doc;
  CControlUI* result = nullptr;
  if (zov::EqualsIgnoreCase(root.name, "window")) {
    ApplyWindow(root, manager);
    // The first child that is not a setting becomes the root and the loop ends there. If its tag
    // is unknown, the siblings after it are not tried.
    for (const XmlNode& child : root.children) {
      std::string tag = zov::AsciiLower(child.name);
      if (tag == "font" || tag == "default" || tag == "image" || tag == "style") continue;
      // Parse works on the children of the node it gets, not on the node itself, hence the
      // wrapper.
      XmlNode holder;
      holder.children.push_back(child);
      result = Parse(holder, parent, manager, 0);
      break;
    }
  } else {
    XmlNode holder;
    holder.children.push_back(root);
    result = Parse(holder, parent, manager, 0);
  }
  // Tested before the null check because Parse can return a control even when a limit was hit.
  // With a parent given, controls added before that point stay in it although the build reports
  // failure.
  if (refused_) {
    // Trees attached to `parent` belong to it; a root of our own is ours to free.
    if (parent == nullptr) delete result;
    return Result<CControlUI*>::Fail(22, last_error_);
  }
  if (result == nullptr) {
    // A more exact message, such as one from a skipped include, is kept. For the same reason
    // last_error_ can be non-empty after a build that succeeded.
    if (last_error_.empty()) last_error_ = "layout has no control";
    return Result<CControlUI*>::Fail(22, last_error_);
  }
  return result;
}

// Must run before Parse, which looks up the default attribute lists registered here for each
// control it creates.
void CDialogBuilder::ApplyWindow(const XmlNode& node, CPaintManagerUI* manager) {
  if (manager == nullptr) return;
  for (const XmlNode& child : node.children) {
    std::string tag = zov::AsciiLower(child.name);
    if (tag == "font") {
      int id = ParseInt(child.Attribute("id"), -1);
      std::string_view family = child.Attribute("name");
      int size = ParseInt(child.Attribute("size"), 12);
      bool bold = ParseBool(child.Attribute("bold"));
      bool underline = ParseBool(child.Attribute("underline"));
      bool italic = ParseBool(child.Attribute("italic"));
      // A font with a missing or negative id is not registered, yet it can still become the
      // default font below.
      if (id >= 0) manager->AddFont(id, family, size, bold, underline, italic);
      if (ParseBool(child.Attribute("default")))
        manager->SetDefaultFont(family, size, bold, underline, italic);
    } else if (tag == "default") {
      // The name is lower-cased because Parse looks defaults up by lower-cased tag.
      manager->AddDefaultAttributeList(zov::AsciiLower(child.Attribute("name")), child.Attribute("value"));
    }
  }
  for (const auto& [key, value] : node.attributes) manager->SetWindowAttribute(key, value);
}

// Returns the last control built at this level, or null. Under a container, Add takes each control
// over and the loop goes on; without one the loop ends at the first control, which then belongs to
// the caller.
CControlUI* CDialogBuilder::Parse(const XmlNode& node, CControlUI* parent, CPaintManagerUI* manager,
                                  int depth) {
  CControlUI* last = nullptr;
  IContainerUI* container =
      parent != nullptr ? static_cast<IContainerUI*>(parent->GetInterface("IContainer")) : nullptr;
  for (const XmlNode& child : node.children) {
    if (refused_) break;
    std::string tag = zov::AsciiLower(child.name);
    if (tag == "include") {
      if (depth >= kMaxIncludeDepth) {
        last_error_ = "Include nested deeper than " + std::to_string(kMaxIncludeDepth) + " at line " +
                      std::to_string(child.line);
        continue;
      }
      std::string_view source = child.Attribute("source");
      // A missing, zero or negative count means one copy.
      int count = std::max(1, ParseInt(child.Attribute("count"), 1));
      if (count > kMaxIncludeCount) {
        last_error_ = "Include of \"" + std::string(source) + "\" at line " + std::to_string(child.line) +
                      " has count " + std::to_string(count) + ", more than " +
                      std::to_string(kMaxIncludeCount);
        // Other include failures skip just that element. This flag ends the whole build, since the
        // loop at each level tests it.
        refused_ = true;
        break;
      }
      auto text = LoadText(source, manager);
      if (!text) {
        last_error_ = text.message();
        continue;
      }
      auto doc = ParseXml(*text);
      if (!doc) {
        last_error_ = "in " + std::string(source) + ": " + doc.message();
        continue;
      }
      // The source is read and parsed once; each pass builds new controls from the same nodes.
      for (int i = 0; i < count; ++i) {
        XmlNode holder;
        if (zov::EqualsIgnoreCase(doc->name, "window")) {
          for (const XmlNode& c : doc->children) {
            std::string t = zov::AsciiLower(c.name);
            if (t != "font" && t != "default") holder.children.push_back(c);
          }
        } else {
          holder.children.push_back(*doc);
        }
        CControlUI* included = Parse(holder, parent, manager, depth + 1);
        if (refused_) break;
        if (included != nullptr) last = included;
        // Without a container there is one root: the first tree built is it.
        if (container == nullptr && last != nullptr) break;
      }
      if (container == nullptr && last != nullptr) break;
      continue;
    }
    CControlUI* control = CreateBuiltinControl(child.name);
    if (control == nullptr && callback_ != nullptr) control = callback_->CreateControl(child.name);
    if (control == nullptr) {
      // The children of an unknown element are skipped with it, and the build carries on with the
      // next sibling.
      unknown_tags_.push_back(child.name);
      continue;
    }
    if (++built_controls_ > kMaxControlsPerLayout) {
      last_error_ = "layout builds more than " + std::to_string(kMaxControlsPerLayout) + " controls (line " +
                    std::to_string(child.line) + ")";
      refused_ = true;
      delete control;
      break;
    }
    // Children first, so that attributes that pick among them (selectedid) see them.
    if (!child.children.empty()) {
      CControlUI* inner = Parse(child, control, manager, depth);
      // A control that holds no children keeps none: the one tree built inside it is dropped.
      if (inner != nullptr && control->GetInterface("IContainer") == nullptr) delete inner;
    }
    // The control has not been added to a container yet, so this level still has to free it.
    if (refused_) {
      delete control;
      break;
    }
    if (manager != nullptr) {
      // Defaults go first so that the element's own attributes, set after them, win.
      std::string cls = tag;
      if (const std::string* defaults = manager->GetDefaultAttributeList(cls))
        control->ApplyAttributeList(*defaults);
    }
    for (const auto& [key, value] : child.attributes) control->SetAttribute(key, value);
    if (container != nullptr) {
      // When the container turns the control down it is freed here, and last keeps naming the
      // sibling before it.
      if (!container->Add(control)) {
        delete control;
        continue;
      }
    }
    last = control;
    if (container == nullptr) break;  // the root: one control
  }
  return last;
}

}  // namespace zov::uikit
