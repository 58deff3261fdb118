// The main of every widget suite: a real application with the program's font and style
// sheet, so that sizes and colours are the ones a user sees.
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>

#include <gtest/gtest.h>

#include "ui/widgets/theme.h"
#include "ui/widgets/wheel_guard.h"

namespace {

// Qt's own composite widgets keep their inner selectors to themselves.
bool insideQtComposite(const QWidget* w) {
    static constexpr const char* kComposites[] = {
        "QFileDialog",      "QCalendarWidget",     "QColorDialog",
        "QFontDialog",      "QInputDialog",        "QAbstractPrintDialog",
        "QPageSetupDialog", "QPrintPreviewDialog", "QPrintPreviewWidget"};
    for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
        for (const char* name : kComposites) {
            if (p->inherits(name))
                return true;
        }
    }
    return false;
}

// Every drop-down and spin box any widget test shows must ignore the wheel while closed: a
// selector added without the guard fails the test that first shows it.
class WheelGuardWatch final : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Show || !watched->isWidgetType())
            return false;
        auto* w = static_cast<QWidget*>(watched);
        if (!qobject_cast<QComboBox*>(w) && !qobject_cast<QAbstractSpinBox*>(w))
            return false;
        if (!qv::isWheelGuarded(w) && !insideQtComposite(w)) {
            QStringList path;
            for (const QWidget* p = w; p; p = p->parentWidget())
                path.prepend(QString::fromLatin1(p->metaObject()->className()) + u'#' +
                             p->objectName());
            ADD_FAILURE() << "a selector without ignoreWheelWhenClosed was shown: "
                          << path.join(QStringLiteral(" > ")).toStdString();
        }
        return false;
    }
};

} // namespace

int main(int argc, char** argv) {
    // Real widgets, no screen: offscreen unless the caller asked for a platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    // As the program does; a cross-built suite run from its build folder is told where the
    // fonts are instead.
    QString fonts = qv::bundledFontDir();
#ifdef QUORVANE_TEST_FONT_DIR
    fonts = QStringLiteral(QUORVANE_TEST_FONT_DIR);
#endif
    if (qEnvironmentVariableIsSet("QUORVANE_FONT_DIR"))
        fonts = qEnvironmentVariable("QUORVANE_FONT_DIR");
    qv::loadBundledFonts(fonts);
    qv::applyApplicationTheme(app);
    WheelGuardWatch watch;
    app.installEventFilter(&watch);
    return RUN_ALL_TESTS();
}
