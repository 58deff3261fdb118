#pragma once

#include <QFrame>
#include <QPointer>
#include <QString>

class QScrollArea;
class QVBoxLayout;
class QHBoxLayout;

namespace qv {

class ElidedLabel;

// The rounded card around every panel: an optional header (title, subtitle, something on
// the right) over a hairline, then the body. In fill mode the card takes its container's
// size and the body scrolls inside it, so a card on the board never grows with its content.
class Panel final : public QFrame {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Panel)
public:
    explicit Panel(QWidget* parent = nullptr);

    void setTitle(const QString& title);
    QString title() const;
    void setSubtitle(const QString& subtitle);
    QString subtitle() const;

    // The panel takes ownership; a previous header-right widget is deleted.
    void setHeaderRight(QWidget* widget);
    QWidget* headerRight() const { return m_headerRight; }

    // The panel takes ownership; a previous body is deleted.
    void setBody(QWidget* body);

    void setFill(bool fill);
    bool isFill() const { return m_fill; }

    // The scroll area of the body in fill mode (null otherwise), for panels that keep a
    // table of their own and want to know who scrolls.
    QScrollArea* bodyScrollArea() const { return m_fill ? m_scroll : nullptr; }

private:
    void refreshHeader();
    void placeBody();

    QVBoxLayout* m_layout = nullptr;
    QWidget* m_header = nullptr;
    ElidedLabel* m_title = nullptr;
    ElidedLabel* m_subtitle = nullptr;
    QHBoxLayout* m_headerRightSlot = nullptr;
    QFrame* m_rule = nullptr;
    QScrollArea* m_scroll = nullptr;
    QPointer<QWidget> m_headerRight;
    QPointer<QWidget> m_body;
    bool m_fill = false;
};

} // namespace qv
