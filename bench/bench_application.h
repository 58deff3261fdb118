#pragma once

#include <QApplication>

// The one QApplication of a widget benchmark, made on first use (offscreen unless
// QT_QPA_PLATFORM says otherwise) and set up once by `setUp`.
inline QApplication& benchApplication(void (*setUp)(QApplication&)) {
    static int argc = 1;
    static char name[] = "quorvane_bench";
    static char* argv[] = {name, nullptr};
    static QApplication* instance = [setUp] {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        auto* a = new QApplication(argc, argv);
        setUp(*a);
        return a;
    }();
    return *instance;
}
