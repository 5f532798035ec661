#pragma once
// The compact and normal forms of a period toolbar, and moving a control to
// the front or end of its container.

namespace zov::uikit {
class CControlUI;
}

namespace quorvel::market {

// Moves the control to position 0 (to_front) or the end of its parent; a
// control that is missing, unparented or already there stays.
void MoveControlInContainer(zov::uikit::CControlUI* control, bool to_front);
// Compact (settings key 40 "1"): the 3-minute, 120-minute and seconds buttons
// hidden, the other labelled buttons 42 wide and the quote switch first;
// normal: all shown, 50 wide, the switch last.
void ApplyCompactPeriodToolbar(zov::uikit::CControlUI* toolbar, bool compact);

}  // namespace quorvel::market
