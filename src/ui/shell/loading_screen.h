#pragma once

#include <QTimer>
#include <QWidget>

class QLabel;
class QPushButton;

namespace qv {

// Shown until the store is ready: a spinning ring above "正在加载 Quorvane…". When the
// data cannot be opened it stays, without the ring, and tells why with the ways out.
class LoadingScreen final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LoadingScreen)
public:
    explicit LoadingScreen(QWidget* parent = nullptr);

    struct Failure {
        QString title;
        // What went wrong in words a clerk can act on.
        QString reason;
        // The underlying message, for whoever the clerk asks for help.
        QString detail;
        bool offerRetry = true;
        bool offerRestore = false;
    };
    void showFailure(const Failure& failure);
    // Back to the spinning ring (a retry is running).
    void showLoading();
    bool isShowingFailure() const { return m_failing; }

    QPushButton* restoreButton() const { return m_restore; }
    QPushButton* quitButton() const { return m_quit; }

Q_SIGNALS:
    void retryRequested();
    void restoreRequested();
    void quitRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QTimer m_tick;
    qreal m_angle = 0;
    bool m_failing = false;
    QWidget* m_card = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_reason = nullptr;
    QLabel* m_detail = nullptr;
    QPushButton* m_retry = nullptr;
    QPushButton* m_restore = nullptr;
    QPushButton* m_quit = nullptr;
};

} // namespace qv
