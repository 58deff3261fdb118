/*
 * Gives the panel tests a workspace, a shown window and a check that Qt stayed quiet. A message
 * handler gathers warnings in a global list behind a mutex and passes each message on to the
 * handler that was there before. The fixture holds one guard for the whole test, and TearDown()
 * fails the test if the list is not empty. makeWorkspace() builds the snapshot a test loads into
 * the store before it shows a panel.
 */
#include "result_panel_support.h"

#include <QApplication>
#include <QBoxLayout>
#include <QMutex>
#include <QPainter>
#include <QPixmap>
#include <QTest>

#include "domain/board_layout.h"
#include "ui/widgets/theme.h"

namespace qv::test {

namespace {

QMutex g_mutex;
QStringList g_warnings;
QtMessageHandler g_previous = nullptr;

// The offscreen platform says this for every top-level window it shows; it is about the
// test platform, not about anything a panel does.
bool isPlatformNoise(const QString& message) {
    return message == u"This plugin does not support propagateSizeHints()";
}

void collectWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type != QtDebugMsg && type != QtInfoMsg && !isPlatformNoise(message)) {
        QMutexLocker lock(&g_mutex);
        g_warnings << message;
    }
    if (g_previous)
        g_previous(type, context, message);
}

class TestWindow : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        paintWindowBackground(p, rect());
    }
};

} // namespace

// Leftovers are dropped before the handler goes in, so a test isn't blamed for earlier warnings.
// Only one guard may live at a time: a second would store collectWarnings as its own predecessor,
// and the handler would call itself.
QtWarningGuard::QtWarningGuard() {
    takeWarnings();
    g_previous = qInstallMessageHandler(collectWarnings);
}

QtWarningGuard::~QtWarningGuard() {
    qInstallMessageHandler(g_previous);
    g_previous = nullptr;
}

QStringList QtWarningGuard::takeWarnings() {
    QMutexLocker lock(&g_mutex);
    QStringList taken;
    taken.swap(g_warnings);
    return taken;
}

std::string staffId(int n) {
    return "emp_" + std::to_string(n);
}

// Ids follow the position in the list, so entry 0 becomes "emp_0". All twelve months get the same
// salary and pension, whatever the hire and leave dates say.
WorkspaceSnapshot makeWorkspace(const std::vector<StaffMember>& staff, int year) {
    WorkspaceSnapshot s;
    s.organization = Organization{"org_test", "测试单位", "2025-01-01T00:00:00.000Z"};
    s.workspace = Workspace{"ws_test", "org_test", year};
    for (std::size_t i = 0; i < staff.size(); ++i) {
        Employee e;
        e.id = staffId(static_cast<int>(i));
        e.workspaceId = s.workspace.id;
        e.name = staff[i].name;
        e.hireDate = staff[i].hireDate;
        if (!staff[i].leaveDate.empty())
            e.leaveDate = staff[i].leaveDate;
        YearRecords months = emptyYear();
        for (MonthlyRecord& r : months) {
            r.salary = staff[i].salary;
            r.social.pension = staff[i].pension;
        }
        s.monthlyRecords.emplace(e.id, months);
        s.bonusRecords.emplace(e.id, 0.0);
        // The move comes last because both record maps still need e.id.
        s.employees.push_back(std::move(e));
    }
    s.boardLayout = builtInDefaultLayout();
    return s;
}

PanelTest::PanelTest()
    : settings(std::make_shared<SettingsStore>(SettingsStore::defaultFilePath(dir.path()))),
      store(settings), window(std::make_unique<TestWindow>()) {
    store.setCurrentYearSource([] { return 2025; });
}

PanelTest::~PanelTest() = default;

void PanelTest::TearDown() {
    // Pending events are delivered first, so that warnings from late repaints still count.
    settle();
    const QStringList seen = warnings.takeWarnings();
    EXPECT_TRUE(seen.isEmpty()) << "Qt warned:\n" << seen.join(u'\n').toStdString();
}

void PanelTest::show(QWidget* panel, QSize size) {
    // The layout is made once; a second call adds its panel to the same layout.
    if (!window->layout()) {
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
    }
    window->layout()->addWidget(panel);
    window->resize(size);
    window->show();
    settle();
    test::checkModels(panel);
}

void PanelTest::render() {
    QPixmap canvas(window->size());
    window->render(&canvas);
}

void PanelTest::settle() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

} // namespace qv::test
