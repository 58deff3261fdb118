#pragma once

#include <QWidget>

class QPushButton;

namespace qv {

// The main area while no unit exists: a card that leads to creating the first one.
class EmptyUnitGuide final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EmptyUnitGuide)
public:
    explicit EmptyUnitGuide(QWidget* parent = nullptr);

Q_SIGNALS:
    void createUnitRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPushButton* m_create = nullptr;
};

} // namespace qv
