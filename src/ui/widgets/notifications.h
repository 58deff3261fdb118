#pragma once

#include <QFrame>
#include <QList>
#include <QString>
#include <QWidget>

class QLabel;
class QTimer;
class QToolButton;

namespace qv {

enum class NotifyKind { Message, Success, Error };

inline constexpr int kNotifyDefaultMs = 4000;
inline constexpr int kNotifyMaxVisible = 3;

// One notification card: an icon, the text and a close button. Nothing in it takes the
// keyboard focus.
class Notification final : public QFrame {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Notification)
public:
    Notification(NotifyKind kind, const QString& text, QWidget* parent);

    NotifyKind kind() const { return m_kind; }
    QString text() const;
    // How wide the card must be to say its text on one line.
    int oneLineWidth() const;

Q_SIGNALS:
    void closeClicked();

private:
    NotifyKind m_kind;
    QLabel* m_text = nullptr;
    QToolButton* m_close = nullptr;
};

// The notification area of one window: a stack above everything else, at most three cards
// visible with the newest in front; hovering spreads the stack out. It sits in a band of its
// own along the window's bottom edge (createBand) where nothing else is, so that it never covers
// a control: the board can bring any card, with its buttons, under any other place.
// The shell makes one per window, right at start-up so that the loading screen can show
// a failure, and hands it to whoever needs to tell the user something.
class NotificationHost final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NotificationHost)
public:
    explicit NotificationHost(QWidget* window);

    // The band the stack sits in, for the window's layout to put along its bottom edge; dialogs
    // centre their panel above it. Without one the stack rises from the window's bottom centre.
    QWidget* createBand(QWidget* parent);

    // durationMs <= 0 means the default of four seconds.
    void notify(NotifyKind kind, const QString& text, int durationMs = kNotifyDefaultMs);

    // Newest first; only those on screen.
    QList<Notification*> visibleNotifications() const;
    // Newest first; those held back behind the three visible ones included.
    QList<Notification*> allNotifications() const;
    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    struct Entry {
        Notification* card = nullptr;
        QTimer* timer = nullptr;
        int remainingMs = 0;
    };

    void dismiss(Notification* card);
    void relayout();
    void pauseTimers();
    void resumeTimers();

    QList<Entry> m_entries; // newest first
    QWidget* m_band = nullptr;
    bool m_expanded = false;
};

} // namespace qv
