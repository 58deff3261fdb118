// The main of every widget suite: a real application with the program's font and style
// sheet, so that sizes and colours are the ones a user sees.
#include <QApplication>

#include <gtest/gtest.h>

#include "ui/widgets/theme.h"

int main(int argc, char** argv) {
    // Real widgets, no screen: offscreen unless the caller asked for a platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    qv::applyApplicationTheme(app);
    return RUN_ALL_TESTS();
}
