// Composition root: the single-instance lock first, then the storage, the store and the
// main window.
#include <QApplication>
#include <QIcon>
#include <QMessageBox>

#include <QLoggingCategory>
#include <QThreadPool>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "host/app_config.h"
#include "host/config_dir.h"
#include "host/instance_lock.h"
#include "host/sql_bridge.h"
#include "persistence/settings_store.h"
#include "persistence/sql_client.h"
#include "persistence/storage_thread.h"
#include "platform/platform.h"
#include "state/app_store.h"
#include "ui/shell/app_shell.h"
#include "ui/shell/platform_dialogs.h"
#include "ui/shell/translations.h"
#include "ui/widgets/theme.h"

#include "panel_factory.h"

Q_LOGGING_CATEGORY(lcMain, "quorvane.app")

namespace {

// How long the end of the process waits for work on other threads once it was cancelled.
constexpr int kBackgroundGraceMs = 800;

// Whatever still runs on another thread once the window is gone is cancelled and given a
// moment to stop. Reading a large file or waiting for another program's lock could otherwise
// keep the process, and with it the instance lock, for minutes after 退出 — the next start
// would then say the program is already running, with no window to switch to. The database
// is closed first (its log moved into the file), so ending without waiting loses nothing.
void endBackgroundWork(qv::AppStore& store, const qv::StorageOpening& storage) {
    store.longJobs().close();
    // 退出 closed the database already, so the storage thread has nothing left to finish. Had
    // the event loop ended some other way, a save handed over is still written, as ever.
    if (storage.bridge->isLoaded(qv::databaseUrl()))
        storage.thread->waitForIdle();
    if (QThreadPool::globalInstance()->waitForDone(kBackgroundGraceMs) &&
        storage.thread->waitForIdle(kBackgroundGraceMs))
        return;
    qCWarning(lcMain) << "background work did not stop in time; ending the process without it";
    storage.bridge->abortAndClose(qv::databaseUrl());
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(0);
}

} // namespace

int main(int argc, char** argv) {
    // Lives as long as the process: destroying it would release the lock.
    static qv::InstanceLockState instanceLock;
    qv::platform::useParentConsoleIfAny();
    qv::platform::useBinaryStandardStreams();

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorvane"));
    QApplication::setApplicationVersion(QString::fromUtf8(
        qv::appconfig::kVersion.data(), static_cast<int>(qv::appconfig::kVersion.size())));
    // The menu entry and the icon are installed under the identifier; naming it lets the
    // desktop match the window to them.
    const QString identifier = QString::fromUtf8(
        qv::appconfig::kIdentifier.data(), static_cast<int>(qv::appconfig::kIdentifier.size()));
    QGuiApplication::setDesktopFileName(identifier);
    QApplication::setWindowIcon(QIcon::fromTheme(identifier));
    qv::installChineseTranslations(app);
    // Before the theme asks for its families: the Windows program brings Noto Sans CJK SC.
    qv::loadBundledFonts(qv::bundledFontDir());
    qv::applyApplicationTheme(app);
    std::string lockFailure;
    if (!qv::runStartupHook(instanceLock, qv::resolveConfigDir, stderr, &lockFailure)) {
        // Nobody sees a window on the offscreen platform (scripts and tests): the standard
        // error line and the exit code are all they read.
        if (QGuiApplication::platformName() != QStringLiteral("offscreen")) {
            std::unique_ptr<QMessageBox> box(
                qv::makeStartRefusalBox(QString::fromStdString(lockFailure)));
            box->exec();
        }
        return qv::appconfig::kStartupFailureExitCode;
    }

    const QString configDir = qv::resolveConfigDir();
    auto settings =
        std::make_shared<qv::SettingsStore>(qv::SettingsStore::defaultFilePath(configDir));
    qv::ShellServices services;
    services.storage.thread = std::make_shared<qv::StorageThread>();
    services.storage.bridge = std::make_shared<qv::SqlBridge>(configDir);
    services.storage.settings = settings;
    services.storage.resolveConfigDir = [] { return qv::resolveConfigDir(); };
    services.dialogs = qv::nativePlatformDialogs();
    services.panelFactory = qv::makePanelFactory();
    services.installOverlays = qv::makeOverlayInstaller();

    qv::AppStore store(settings);
    qv::AppShell shell(store, services);
    shell.show();
    qv::startFlow(shell.start(), shell.notifications());
    const int status = app.exec();
    endBackgroundWork(store, services.storage);
    return status;
}
