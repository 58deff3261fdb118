/*
 * Runs the GoogleTest suite with one shared font and, unless the environment names a platform,
 * offscreen; the platform must be set before QApplication exists.
 */
#include <QApplication>
#include <QFont>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    QFont f(u"Noto Sans CJK SC"_s);
    f.setPixelSize(13);
    QApplication::setFont(f);
    return RUN_ALL_TESTS();
}
