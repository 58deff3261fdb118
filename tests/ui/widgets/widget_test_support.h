#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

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

// Puts every item model of our own that a view under `root` shows (the root included)
// under QAbstractItemModelTester, once per model: from then on, a broken contract (an
// index out of range, a parent that is not, begin/end signals that do not pair up) stops
// the test with the tester's message. Call it again after views appear later (dialogs).
void checkModels(QWidget* root);

} // namespace qv::test
