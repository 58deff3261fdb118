#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

namespace qv::test {

// Types text the way a user would: Latin keys as key clicks, everything else as an
// input-method commit (QTest::keyClicks cannot send Chinese characters).
void typeText(QWidget* target, const QString& text);
void commitText(QWidget* target, const QString& text);

// Processes events until the condition holds or the time is up.
bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 2000);

// Lets queued calls (zero-time timers) run.
void settle();

// A shown, active top-level window to put widgets in, so that focus behaves as on screen.
std::unique_ptr<QWidget> makeActiveWindow(QSize size = QSize(900, 640));
bool activate(QWidget* window);

// The descendant of `root` of type T with that object name. Throws when there is none, so
// that the test stops with the name it looked for.
template <class T> T* child(const QObject* root, const QString& name) {
    T* found = root->findChild<T*>(name);
    if (!found)
        throw std::runtime_error("no child named " + name.toStdString());
    return found;
}
template <class T> T* child(const QObject* root, const char* name) {
    return child<T>(root, QString::fromLatin1(name));
}

// Whether a file the program wrote is readable by its owner alone (mode 0600 or 0400).
// Always true on Windows, where the folder's access list decides.
bool isOwnerOnly(const QString& path);

// Puts every item model of our own that a view under `root` shows (the root included)
// under QAbstractItemModelTester, once per model: from then on, a broken contract (an
// index out of range, a parent that is not, begin/end signals that do not pair up) stops
// the test with the tester's message. Call it again after views appear later (dialogs).
void checkModels(QWidget* root);

} // namespace qv::test
