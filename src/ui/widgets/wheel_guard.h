#pragma once

class QAbstractSpinBox;
class QComboBox;
class QWidget;

namespace qv {

// A closed drop-down leaves the mouse wheel to what lies under it: the panel or dialog
// scrolls, the board pans or zooms, and the value stays. Clerks scroll over forms full of
// selectors all day; one notch must never change a date or switch the unit. Only an open
// list scrolls with the wheel. The wheel no longer gives the selector the keyboard focus
// either (a click or Tab still does). Safe to call more than once.
//
// Apply it to every QComboBox of the program, the shell's included.
void ignoreWheelWhenClosed(QComboBox* combo);
// The same for a spin box, which has no list to open: the wheel never steps its value.
void ignoreWheelWhenClosed(QAbstractSpinBox* spin);

// Inside a board card a drop-down's list would become an item of the scene: cut at the
// window's edge, deaf to clicks where it reaches past its card, and left behind by the wheel,
// which the board takes there. This keeps it a window of its own, which opens upwards when
// there is no room below, stays on the screen and scrolls with the wheel like any list. Qt
// embeds the list when it is made inside a card, so call this before the combo box gets a
// parent there.
void keepListOnScreen(QComboBox* combo);

// Whether the widget is a drop-down or spin box that carries the guard. Every selector of
// the program must; the widget suites check each one they show.
bool isWheelGuarded(const QWidget* widget);

} // namespace qv
