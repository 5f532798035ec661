/*
 * Folds a period toolbar into a narrower form and back, telling buttons apart by name prefix and
 * source text, not by position. One pass over the container's children shows, hides or resizes
 * them and remembers the quote switch. That switch is moved to the front or the back only after
 * the pass.
 */
#include "market/period_toolbar.h"

#include <array>
#include <string_view>

#include "zov/uikit/container_ui.h"

namespace quorvel::market {

using namespace zov::uikit;

void MoveControlInContainer(CControlUI* control, bool to_front) {
  if (control == nullptr || control->GetParent() == nullptr) return;
  auto* container = static_cast<CContainerUI*>(control->GetParent()->GetInterface("Container"));
  if (container == nullptr) return;
  const int index = container->GetItemIndex(control);
  if (index < 0) return;
  // A control already at the wanted end is left alone, so repeating a call with the same flag
  // changes nothing.
  if (to_front ? index == 0 : index == container->GetCount() - 1) return;
  // Taken out without being destroyed, then put back at its new place.
  container->Remove(control, true);
  if (to_front) {
    container->AddAt(control, 0);
  } else {
    container->Add(control);
  }
}

void ApplyCompactPeriodToolbar(CControlUI* toolbar, bool compact) {
  auto* container =
      toolbar == nullptr ? nullptr : static_cast<CContainerUI*>(toolbar->GetInterface("Container"));
  if (container == nullptr) return;
  static constexpr std::array<std::string_view, 5> kCompactHidden{"3分钟", "120分钟", "5秒", "15秒", "30秒"};
  static constexpr std::array<std::string_view, 4> kFixed{"多周期", "◀", "▶", "退出"};
  CControlUI* quote_switch = nullptr;
  for (int i = 0; i < container->GetCount(); ++i) {
    CControlUI* child = container->GetItemAt(i);
    if (child == nullptr) continue;
    // rfind with position 0 tests the prefix only. If several children match, the last one found
    // is the one moved.
    if (child->GetName().rfind("switchbtn.quote", 0) == 0) {
      quote_switch = child;
      continue;
    }
    // Multi-period switches name three periods each: they keep the width
    // their texts need.
    if (child->GetName().rfind("mzqbtn", 0) == 0 && child->GetName() != "mzqbtn") continue;
    // Buttons are known by their source text, so an English toolbar folds too.
    const std::string& source = child->GetCustomAttribute("i18n.src");
    const std::string& text = source.empty() ? child->GetText() : source;
    if (text.empty()) continue;
    bool hidden_kind = false;
    for (std::string_view word : kCompactHidden) hidden_kind = hidden_kind || text == word;
    if (hidden_kind) {
      child->SetVisible(!compact);
      continue;
    }
    bool fixed = false;
    for (std::string_view word : kFixed) fixed = fixed || text == word;
    if (fixed) continue;
    child->SetVisible(true);
    child->SetFixedWidth(compact ? 42 : 50);
  }
  // Moving the switch inside the loop would shift the indices being walked. If no switch was
  // found, the null pointer makes this call do nothing.
  MoveControlInContainer(quote_switch, compact);
}

}  // namespace quorvel::market
