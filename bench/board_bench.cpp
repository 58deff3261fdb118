// Frames of the board while the user pans and zooms: six cards, each holding a panel that is as
// heavy as the real ones get with 2,000 employees (long tables, a wide monthly grid, a long
// text). Every iteration is one frame: the view moves, then the whole board area is painted
// synchronously — the worst case, since a real pan only repaints what scrolled into view.
#include <benchmark/benchmark.h>

#include "bench_application.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QFont>
#include <QHeaderView>
#include <QLabel>
#include <QTableView>
#include <QTextBrowser>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "domain/card_types.h"
#include "ui/board/board.h"

using namespace qv;
using namespace Qt::StringLiterals;

namespace {

QApplication& app() {
    return benchApplication([](QApplication&) {
        QFont f(u"Noto Sans CJK SC"_s);
        f.setPixelSize(13);
        QApplication::setFont(f);
    });
}

// Rows of made-up payroll figures, produced on demand like a real model.
class PayrollModel : public QAbstractTableModel {
public:
    PayrollModel(int rows, int columns, QObject* parent)
        : QAbstractTableModel(parent), m_rows(rows), m_columns(columns) {}
    int rowCount(const QModelIndex& = {}) const override { return m_rows; }
    int columnCount(const QModelIndex& = {}) const override { return m_columns; }
    QVariant data(const QModelIndex& index, int role) const override {
        if (role == Qt::DisplayRole) {
            if (index.column() == 0)
                return u"员工%1"_s.arg(index.row() + 1);
            return QString::number((index.row() * 37 + index.column() * 1013) % 90000 + 0.25, 'f',
                                   2);
        }
        if (role == Qt::TextAlignmentRole && index.column() > 0)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    }
    QVariant headerData(int section, Qt::Orientation o, int role) const override {
        if (role == Qt::DisplayRole && o == Qt::Horizontal)
            return section == 0 ? u"姓名"_s : u"%1月"_s.arg(section);
        return {};
    }

private:
    int m_rows;
    int m_columns;
};

QWidget* heavyPanel(const BoardNode& node) {
    auto* panel = new QWidget;
    panel->setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(16, 16, 16, 16);
    auto* title = new QLabel(QString::fromStdString(cardTitle(node)), panel);
    layout->addWidget(title);
    const auto table = [&](int rows, int cols) {
        auto* view = new QTableView(panel);
        view->setModel(new PayrollModel(rows, cols, view));
        view->verticalHeader()->hide();
        layout->addWidget(view, 1);
    };
    const auto kind = cardKindOf(node.type);
    if (kind == CardKind::Roster)
        table(2000, 6);
    else if (kind == CardKind::SalaryEntry)
        table(2000, 26);
    else if (kind == CardKind::TaxSummary)
        table(2000, 13);
    else if (kind == CardKind::AllStaffTax)
        table(12, 13);
    else if (kind == CardKind::BonusOptimizer)
        table(40, 4);
    else {
        auto* text = new QTextBrowser(panel);
        QString body;
        for (int i = 0; i < 300; ++i)
            body +=
                u"<p>%1月：累计预扣法下本月应预扣税额较上月增加，原因是累计应纳税所得额跨入更高税率档。</p>"_s
                    .arg(i % 12 + 1);
        text->setHtml(body);
        layout->addWidget(text, 1);
    }
    return panel;
}

struct Fixture {
    Board board;
    Fixture() {
        board.setPanelFactory(heavyPanel);
        board.resize(1600, 900);
        board.setBoardLayout(builtInDefaultLayout());
        board.show();
        QCoreApplication::processEvents();
    }
};

void BM_PanFrame(benchmark::State& state) {
    app();
    Fixture f;
    const double zoom = double(state.range(0)) / 1000;
    f.board.setView({340, 126, zoom});
    f.board.viewport()->repaint();
    int i = 0;
    for (auto _ : state) {
        BoardViewport v = f.board.currentView();
        const double step = (i++ / 40) % 2 == 0 ? 9 : -9;
        f.board.setView({v.x + step, v.y + step / 3, v.zoom});
        f.board.viewport()->repaint();
    }
    state.counters["fps"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.SetLabel("zoom " + std::to_string(zoom).substr(0, 5));
}
BENCHMARK(BM_PanFrame)
    ->Arg(250)
    ->Arg(488)
    ->Arg(1000)
    ->Arg(2000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Ctrl+wheel steps through the real input path, in and out between the limits, as one
// continuous burst (the settle that sharpens the panels again comes after the burst).
void BM_WheelZoomFrame(benchmark::State& state) {
    app();
    Fixture f;
    f.board.setView({340, 126, 0.488});
    f.board.viewport()->repaint();
    // Over empty board space between the cards, so the wheel reaches the board.
    const QPoint at(1560, 860);
    int i = 0;
    for (auto _ : state) {
        const int notch = (i++ / 12) % 2 == 0 ? 120 : -120;
        QWheelEvent e(QPointF(at), QPointF(f.board.viewport()->mapToGlobal(at)), QPoint(),
                      QPoint(0, notch), Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase,
                      false);
        QApplication::sendEvent(f.board.viewport(), &e);
        f.board.viewport()->repaint();
    }
    state.counters["fps"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WheelZoomFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// One sharp frame at a new zoom, as after a zoom button or when a wheel burst settles.
void BM_SharpZoomFrame(benchmark::State& state) {
    app();
    Fixture f;
    f.board.setView({340, 126, 0.488});
    f.board.viewport()->repaint();
    const QPointF centre(800, 450);
    int i = 0;
    for (auto _ : state) {
        const ViewState v = ViewState::fromViewport(f.board.currentView());
        const double factor = (i++ / 12) % 2 == 0 ? 1.2 : 1 / 1.2;
        f.board.setView(v.zoomedAround(centre, v.zoom * factor).toViewport());
        f.board.viewport()->repaint();
    }
    state.counters["fps"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SharpZoomFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
