#pragma once

#include <QWidget>

class QLabel;

namespace qv {

// What a card shows while no panel of its own is given: the frame's header with the panel's
// title and an empty body.
class PlaceholderPanel final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PlaceholderPanel)
public:
    explicit PlaceholderPanel(const QString& title, QWidget* parent = nullptr);
    QString title() const;

private:
    QLabel* m_title = nullptr;
};

} // namespace qv
