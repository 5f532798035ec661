#pragma once
// Builds a control tree from a layout: the root element Window (size,
// caption, sizebox, roundcorner, mininfo, ... and Font / Default children),
// controls as elements named after their class (VerticalLayout, Button, ...),
// custom classes through the callback, Include for shared pieces.

#include <string>
#include <string_view>

#include "zov/result.h"
#include "zov/uikit/control_ui.h"

namespace zov::uikit {

class CPaintManagerUI;
class ISkinResources;
struct XmlNode;

class IDialogBuilderCallback {
 public:
  virtual ~IDialogBuilderCallback() = default;
  // A control for a tag the kit does not know, or null. Tags arrive as
  // written; compare them without regard to case.
  virtual CControlUI* CreateControl(std::string_view class_name) = 0;
};

class CDialogBuilder {
 public:
  // xml is a layout text (starts with '<') or a skin member name. The window
  // attributes and fonts go to the manager when one is given. Returns the
  // root control (owned by the caller until attached), or null; the reason is
  // in GetLastErrorMessage().
  CControlUI* Create(std::string_view xml, std::string_view type = {},
                     IDialogBuilderCallback* callback = nullptr, CPaintManagerUI* manager = nullptr,
                     CControlUI* parent = nullptr);
  // The same as a Result, with the reason as its message.
  Result<CControlUI*> Build(std::string_view xml, IDialogBuilderCallback* callback = nullptr,
                            CPaintManagerUI* manager = nullptr, CControlUI* parent = nullptr);
  const std::string& GetLastErrorMessage() const { return last_error_; }
  // Tags that neither the kit nor the callback knew (skipped), for checks.
  const std::vector<std::string>& UnknownTags() const { return unknown_tags_; }
  // Where layouts named by Include and by Create are read from; the
  // manager's skin (or the process skin) when not set.
  void SetSkin(ISkinResources* skin) { skin_ = skin; }

  // A built-in control for a tag, compared without regard to case; null for others.
  static CControlUI* CreateBuiltinControl(std::string_view tag);

 private:
  Result<std::string> LoadText(std::string_view xml, CPaintManagerUI* manager) const;
  CControlUI* Parse(const XmlNode& node, CControlUI* parent, CPaintManagerUI* manager, int depth);
  void ApplyWindow(const XmlNode& node, CPaintManagerUI* manager);

  IDialogBuilderCallback* callback_ = nullptr;
  ISkinResources* skin_ = nullptr;
  std::string last_error_;
  std::vector<std::string> unknown_tags_;
  int built_controls_ = 0;  // controls this build has made so far
  bool refused_ = false;    // a bound was hit: the whole build fails
};

}  // namespace zov::uikit
