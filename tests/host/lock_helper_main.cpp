// Test helper: one "program start" as far as the instance lock goes.
//   host_lock_helper <config-dir> hold      take the lock, print "ready", run until killed
//   host_lock_helper <config-dir> quit      take the lock, then forceQuit from the event loop
//   host_lock_helper <config-dir> quit-now  take the lock, then forceQuit with no event loop
#include "host/app_config.h"
#include "host/instance_lock.h"
#include "platform/platform.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (argc != 3)
        return 64;
    qv::platform::useBinaryStandardStreams(); // as the program does
    QCoreApplication app(argc, argv);
    // Qt's arguments: on Windows the narrow argv cannot name every folder.
    const QString dir = QCoreApplication::arguments().at(1);
    const char* mode = argv[2];

    qv::InstanceLockState lockState;
    if (!qv::runStartupHook(lockState, [dir] { return dir; }))
        return qv::appconfig::kStartupFailureExitCode;

    if (std::strcmp(mode, "quit-now") == 0) {
        qv::forceQuit();
        return 70; // forceQuit must not come back here
    }
    std::puts("ready");
    std::fflush(stdout);
    if (std::strcmp(mode, "quit") == 0)
        QTimer::singleShot(0, &app, [] { qv::forceQuit(); });
    return app.exec();
}
