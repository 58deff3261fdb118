// Renders the main window to PNG files, the way a user would see it, for reviewing the
// interface without a screen: quorvane-screenshot OUTPUT_DIR [--config DIR]
//
// It starts the real shell over a configuration directory of its own (a fresh temporary
// one unless given), so the user's data is never touched, then takes pictures of the
// welcome dialog, of a workspace filled with sample employees (also after choosing each of
// three others in turn), and of its unit list.
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <QCoroTask>

#include <cmath>
#include <cstdio>
#include <vector>

#include "host/sql_bridge.h"
#include "panel_factory.h"
#include "persistence/settings_store.h"
#include "persistence/storage_thread.h"
#include "state/app_store.h"
#include "ui/shell/app_shell.h"
#include "ui/shell/unit_management_dialog.h"
#include "ui/widgets/theme.h"

namespace {

// Runs the event loop before grabbing, so pending layout and paint work reaches the picture. The
// result is false when the PNG can't be written, for example because the directory is missing;
// main counts these results.
bool save(QWidget& window, const QString& dir, const QString& name) {
    QApplication::processEvents();
    QTest::qWait(400); // let animations and deferred layouts settle
    const QString path = QDir(dir).filePath(name);
    const bool ok = window.grab().save(path);
    std::fprintf(stderr, "%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
    return ok;
}

// Fills twelve months for each of six employees. Wages start at 8000 and rise by 6500 per person,
// giving 8000, 14500, 21000, 27500, 34000 and 40500, so the rows differ visibly.
void seed(qv::AppStore& store) {
    const char* names[] = {"张三", "李四", "王五", "赵六", "孙七", "周八"};
    double wage = 8000;
    for (const char* name : names) {
        const std::string id = store.addEmployee(name);
        // Rounds to two decimals so binary floating-point residue doesn't reach the store: 8000 *
        // 0.07 becomes exactly 560.
        const auto cents = [](double v) { return std::round(v * 100) / 100; };
        for (int m = 1; m <= 12; ++m) {
            store.updateMonthSalary(id, m, wage);
            store.updateMonthSocial(id, m, "pension", cents(wage * 0.08));
            store.updateMonthSocial(id, m, "medical", cents(wage * 0.02));
            store.updateMonthSocial(id, m, "housingFund", cents(wage * 0.07));
            store.updateMonthSpecialAddl(id, m, "childEducation", 2000.0);
        }
        // Only month 1 gets a withheld amount: 100 for the first two employees (8000 and 14500),
        // 600 from 21000 upwards.
        store.updateMonthPayrollTaxWithheld(id, 1, wage > 20000 ? 600.0 : 100.0);
        store.setBonus(id, wage * 2);
        wage += 6500;
    }
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: quorvane-screenshot OUTPUT_DIR [--config DIR]\n");
        return 2;
    }
    const QString out = args.at(1);
    QDir().mkpath(out);
    QTemporaryDir temp;
    QString configDir = temp.path();
    if (const auto i = args.indexOf(QStringLiteral("--config")); i > 0 && i + 1 < args.size())
        configDir = args.at(i + 1);

    qv::applyApplicationTheme(app);
    auto settings =
        std::make_shared<qv::SettingsStore>(qv::SettingsStore::defaultFilePath(configDir));
    auto thread = std::make_shared<qv::StorageThread>();
    qv::ShellServices services;
    services.storage.thread = thread;
    services.storage.bridge = std::make_shared<qv::SqlBridge>(configDir);
    services.storage.settings = settings;
    services.storage.resolveConfigDir = [configDir] { return configDir; };
    services.panelFactory = qv::makePanelFactory();
    services.installOverlays = qv::makeOverlayInstaller();
    services.forceQuit = [] {};

    int failures = 0;
    {
        qv::AppStore store(settings);
        qv::AppShell shell(store, services);
        shell.show();
        QSignalSpy started(&shell, &qv::AppShell::startFinished);
        shell.start();
        if (started.isEmpty())
            started.wait(20000);

        if (!store.organization()) {
            failures += !save(shell, out, QStringLiteral("welcome.png"));
            auto* dialog = shell.unitDialog();
            QSignalSpy reloaded(dialog, &qv::UnitManagementDialog::unitsReloaded);
            reloaded.wait(3000);
            dialog->nameField()->setText(QStringLiteral("星河科技有限公司"));
            QSignalSpy done(&shell, &qv::AppShell::operationFinished);
            QCoro::waitFor(dialog->addUnit());
            if (done.isEmpty())
                done.wait(10000);
            seed(store);
        }
        failures += !save(shell, out, QStringLiteral("workspace.png"));
        shell.resize(1600, 1000);
        failures += !save(shell, out, QStringLiteral("workspace-large.png"));
        // The panels after a choice of employee: every text that follows the employee anew.
        {
            const auto& employees = store.employees();
            for (int i = 1; i <= 3 && i < static_cast<int>(employees.size()); ++i) {
                store.selectEmployee(
                    employees.keyAt(static_cast<std::size_t>(i * 2 % employees.size())));
                failures += !save(shell, out, QStringLiteral("workspace-selected-%1.png").arg(i));
                // The cards off the window's view too, each panel on its own.
                // Taking a picture runs the event loop, which may delete other widgets.
                std::vector<QPointer<QWidget>> panels;
                for (QWidget* w : QApplication::allWidgets())
                    if (w->inherits("qv::Panel") && w->isVisible())
                        panels.emplace_back(w);
                for (const QPointer<QWidget>& w : panels) {
                    if (!w)
                        continue;
                    const QString name =
                        w->objectName().isEmpty()
                            ? QString::fromLatin1(w->parentWidget()->metaObject()->className())
                                  .remove(QStringLiteral("qv::"))
                            : w->objectName();
                    failures += !save(
                        *w, out, QStringLiteral("workspace-selected-%1-%2.png").arg(i).arg(name));
                }
            }
        }
        // The unit list with its current unit marked.
        {
            QSignalSpy reloaded(shell.unitDialog(), &qv::UnitManagementDialog::unitsReloaded);
            shell.openUnitManagement();
            if (reloaded.isEmpty())
                reloaded.wait(3000);
            failures += !save(shell, out, QStringLiteral("units.png"));
            shell.unitDialog()->close();
        }
        store.flushPersist().waitForFinished();
    }
    thread->waitForIdle();
    return failures == 0 ? 0 : 1;
}
