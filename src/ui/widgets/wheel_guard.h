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

// Whether the widget is a drop-down or spin box that carries the guard. Every selector of
// the program must; the widget suites check each one they show.
bool isWheelGuarded(const QWidget* widget);

} // namespace qv
