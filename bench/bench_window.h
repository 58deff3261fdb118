#pragma once

#include <QString>

#include <memory>

#include "host/sql_bridge.h"
#include "panel_factory.h"
#include "persistence/settings_store.h"
#include "persistence/storage_thread.h"
#include "state/app_store.h"
#include "ui/shell/app_shell.h"

// The program's main window over the database in `configDir`, put together as main() does
// (the real store, storage thread, panels and overlays), without the instance lock.
struct BenchWindow {
    explicit BenchWindow(const QString& configDir) {
        settings =
            std::make_shared<qv::SettingsStore>(qv::SettingsStore::defaultFilePath(configDir));
        qv::ShellServices s;
        s.storage.thread = thread;
        s.storage.bridge = std::make_shared<qv::SqlBridge>(configDir);
        s.storage.settings = settings;
        s.storage.resolveConfigDir = [configDir] { return configDir; };
        s.panelFactory = qv::makePanelFactory();
        s.installOverlays = qv::makeOverlayInstaller();
        s.forceQuit = [] {};
        store = std::make_unique<qv::AppStore>(settings);
        shell = std::make_unique<qv::AppShell>(*store, s);
    }
    ~BenchWindow() {
        shell.reset();
        store.reset();
        thread->waitForIdle();
    }
    BenchWindow(const BenchWindow&) = delete;
    BenchWindow& operator=(const BenchWindow&) = delete;

    std::shared_ptr<qv::StorageThread> thread = std::make_shared<qv::StorageThread>();
    std::shared_ptr<qv::SettingsStore> settings;
    std::unique_ptr<qv::AppStore> store;
    std::unique_ptr<qv::AppShell> shell;
};
