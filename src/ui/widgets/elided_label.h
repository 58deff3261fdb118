#pragma once

#include <QString>
#include <QWidget>

namespace qv {

// One line of text cut with an ellipsis when it does not fit; the full text is the tooltip
// while it is cut. Titles and names in narrow cards need this, and QLabel cannot do it.
class ElidedLabel final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ElidedLabel)
public:
    explicit ElidedLabel(QWidget* parent = nullptr);
    explicit ElidedLabel(const QString& text, QWidget* parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString& text);
    bool isElided() const;
    // On by default: the full text becomes the tooltip while it is cut. Owners that have a
    // tooltip of their own turn this off.
    void setAutoToolTip(bool on);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refreshToolTip();

    QString m_text;
    bool m_autoToolTip = true;
};

} // namespace qv
