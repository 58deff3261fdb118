#pragma once

class QCoreApplication;

namespace qv {

// Loads Qt's own Chinese texts (context menus of text fields, file dialogs, standard
// buttons), so that nothing in the window reads in English. Returns whether a catalogue was
// found; without one the program still works, in Qt's English for those few texts.
bool installChineseTranslations(QCoreApplication& app);

} // namespace qv
