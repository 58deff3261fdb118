#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

#include "ui/widgets/icons.h"
#include "ui/widgets/overlay.h"

class QAbstractButton;
class QFormLayout;
class QFrame;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace qv {

class DialogScrollArea;
class ElidedLabel;

enum class DialogWidth { Small, Medium, Large };
int dialogWidthPixels(DialogWidth width);

// A form's error line: word-wrapped in the error role and hidden until there is something
// to say.
QLabel* makeErrorLine(QWidget* parent, const QString& objectName);

// The body of a form dialog: a column holding a form of labelled rows, spaced and aligned as
// in every form dialog of the program. The form is the caller's to add to the column.
struct FormBody {
    QWidget* body = nullptr;
    QVBoxLayout* layout = nullptr;
    QFormLayout* form = nullptr;
    // A row's caption.
    QLabel* label(const QString& caption) const;
};
FormBody makeFormBody();

// Every dialog of the program: a backdrop over the whole window that swallows the mouse
// and keyboard, with the dialog panel centred on it. It is a child widget of the window,
// not a window of its own, and it never runs an event loop: open() returns at once and the
// owner hears about the outcome through signals.
//
// No key closes a dialog: Escape is swallowed, like every key that nothing inside it takes,
// so nothing behind the backdrop reacts to the keyboard either.
class ModalDialog : public QWidget {
    Q_OBJECT
public:
    // host: the window the backdrop covers; the dialog becomes its child.
    explicit ModalDialog(QWidget* host);
    ~ModalDialog() override;

    void setDialogWidth(DialogWidth width);
    DialogWidth dialogWidth() const { return m_width; }
    // Raised dialogs lie above ordinary ones whatever the order of opening.
    void setLayer(OverlayLayer layer);
    OverlayLayer layer() const { return m_layer; }

    void setTitle(const QString& title);
    QString title() const;
    void setSubtitle(const QString& subtitle);
    void setIcon(std::optional<IconName> icon);
    // The cross at the right of the header, accessible name "关闭".
    void setClosable(bool closable);
    bool isClosable() const;
    void setBackdropCloses(bool closes) { m_backdropCloses = closes; }
    bool backdropCloses() const { return m_backdropCloses; }
    // Off: the cross and the backdrop only emit closeRequested() and the owner decides
    // (a form that must stay open until something is done, for instance).
    void setCloseOnRequest(bool on) { m_closeOnRequest = on; }

    // The dialog takes ownership; a previous body is deleted. The body scrolls when the
    // panel reaches its height limit.
    void setBody(QWidget* body);
    // Footer buttons stand right-aligned in the order added: the cancelling one first,
    // the confirming one last. The footer is shown once it holds a button.
    void addFooterButton(QAbstractButton* button);
    // 取消 and the form's confirming button after it. 取消 only closes the dialog, unless
    // the dialog connects it to more; the confirming button is the caller's to connect.
    struct FormButtons {
        QPushButton* cancel = nullptr;
        QPushButton* confirm = nullptr;
    };
    FormButtons addCancelAndConfirm(const QString& confirmText, const QString& cancelName,
                                    const QString& confirmName, bool cancelCloses = true);
    // The panel never grows past this share of the window's height nor past maxPixels.
    void setHeightLimit(double windowFraction, int maxPixels);
    // What gets the keyboard focus on opening; by default the panel itself, so that no
    // button is armed for a stray Enter.
    void setInitialFocus(QWidget* widget) { m_initialFocus = widget; }

    void open();
    bool isOpen() const { return m_open; }

Q_SIGNALS:
    // The cross was pressed or the backdrop clicked (when that closes this dialog).
    void closeRequested();
    // Emitted once per opening, whoever closed it.
    void closed();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void requestClose();
    void layoutPanel();
    void refreshHeader();
    bool isInsidePanel(const QWidget* widget) const;

    DialogWidth m_width = DialogWidth::Medium;
    OverlayLayer m_layer = OverlayLayer::Dialog;
    bool m_backdropCloses = false;
    bool m_closeOnRequest = true;
    bool m_open = false;
    bool m_pressOnBackdrop = false;
    double m_heightFraction = 1.0;
    int m_heightMaxPixels = QWIDGETSIZE_MAX;

    QFrame* m_panel = nullptr;
    QWidget* m_header = nullptr;
    QLabel* m_icon = nullptr;
    ElidedLabel* m_title = nullptr;
    QLabel* m_subtitle = nullptr;
    QToolButton* m_closeButton = nullptr;
    DialogScrollArea* m_scroll = nullptr;
    QWidget* m_bodyHolder = nullptr;
    QVBoxLayout* m_bodyLayout = nullptr;
    QPointer<QWidget> m_body;
    QWidget* m_footer = nullptr;
    QHBoxLayout* m_footerLayout = nullptr;
    QPointer<QWidget> m_initialFocus;
    QPointer<QWidget> m_focusBefore;
};

} // namespace qv
