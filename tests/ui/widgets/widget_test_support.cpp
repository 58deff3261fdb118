#include "widget_test_support.h"

#include <QAbstractItemModelTester>
#include <QAbstractItemView>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QInputMethodEvent>
#include <QStandardItemModel>
#include <QTest>

namespace qv::test {

bool isOwnerOnly(const QString& path) {
    if (!QFile::exists(path))
        return false;
#ifdef Q_OS_UNIX
    constexpr QFileDevice::Permissions kOthers = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                                 QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                                 QFileDevice::WriteOther | QFileDevice::ExeOther;
    return (QFile::permissions(path) & kOthers) == 0;
#else
    return true;
#endif
}

void commitText(QWidget* target, const QString& text) {
    QInputMethodEvent event;
    event.setCommitString(text);
    QApplication::sendEvent(target, &event);
}

void typeText(QWidget* target, const QString& text) {
    for (QChar c : text) {
        if (c.unicode() < 0x80)
            QTest::keyClick(target, static_cast<char>(c.unicode()));
        else
            commitText(target, QString(c));
    }
}

bool waitUntil(const std::function<bool()>& condition, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QTest::qWait(5);
    }
    return true;
}

void settle() {
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    QTest::qWait(1);
}

bool activate(QWidget* window) {
    window->show();
    window->activateWindow();
    window->raise();
    return QTest::qWaitForWindowActive(window);
}

std::unique_ptr<QWidget> makeActiveWindow(QSize size) {
    auto window = std::make_unique<QWidget>();
    window->resize(size);
    activate(window.get());
    return window;
}

void checkModels(QWidget* root) {
    QList<QAbstractItemView*> views = root->findChildren<QAbstractItemView*>();
    if (auto* view = qobject_cast<QAbstractItemView*>(root))
        views.append(view);
    for (QAbstractItemView* view : views) {
        QAbstractItemModel* model = view->model();
        // Combo boxes' own lists are Qt's to test.
        if (!model || qobject_cast<QStandardItemModel*>(model) ||
            model->property("qvModelTested").toBool())
            continue;
        model->setProperty("qvModelTested", true);
        new QAbstractItemModelTester(model, QAbstractItemModelTester::FailureReportingMode::Fatal,
                                     model);
    }
}

} // namespace qv::test
