#pragma once

class QComboBox;

namespace qv {

// A closed drop-down leaves the mouse wheel to what lies under it: the panel or dialog
// scrolls, the board pans or zooms, and the value stays. Clerks scroll over forms full of
// selectors all day; one notch must never change a date or switch the unit. Only an open
// list scrolls with the wheel. The wheel no longer gives the selector the keyboard focus
// either (a click or Tab still does). Safe to call more than once.
//
// Apply it to every QComboBox of the program, the shell's included.
void ignoreWheelWhenClosed(QComboBox* combo);

} // namespace qv
