#include "ui/widgets/theme.h"

#include "ui/widgets/icons.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QRadialGradient>
#include <QStyle>
#include <QTemporaryDir>
#include <QVariant>

#include <cmath>
#include <utility>

namespace qv {

namespace {

// Values are RGBA; the translucent ones carry their alpha byte as in the colour table.
QColor rgba(unsigned rgb, int alpha = 255) {
    return QColor((rgb >> 16) & 0xff, (rgb >> 8) & 0xff, rgb & 0xff, alpha);
}

QString quotedFamilies(const QStringList& families) {
    QStringList quoted;
    for (const QString& f : families) {
        // Generic families are keywords and must stay unquoted.
        if (f == u"sans-serif" || f == u"monospace")
            quoted << f;
        else
            quoted << u'"' + f + u'"';
    }
    return quoted.join(QStringLiteral(", "));
}

// The template uses $(role) for colours and $(font)/$(mono) for the family lists.
constexpr char16_t kSheetTemplate[] = uR"qss(
QWidget {
    font-family: $(font);
    color: $(text);
}
QToolTip {
    color: $(text);
    background: #ffffff;
    border: 1px solid $(border-strong);
    border-radius: 6px;
    padding: 4px 8px;
    font-size: 12px;
}

/* Text roles */
QLabel[qvText="secondary"] { color: $(text-secondary); font-size: 13px; }
QLabel[qvText="title"] { font-size: 15px; font-weight: 600; color: $(text); }
QLabel[qvText="subtitle"], QLabel[qvText="label"] { font-size: 12px; color: $(text-muted); }
QLabel[qvText="hint"] { font-size: 11px; color: $(text-faint); }
QLabel[qvText="numeric"] { font-family: $(mono); font-size: 13px; }
QLabel[qvText="error"] { font-size: 12px; color: $(danger); }
QLabel[qvText="section-heading"] { font-size: 13px; font-weight: 600; color: $(text); }
QLabel[qvText="caption"] { font-size: 11px; color: $(text-muted); }
qv--ElidedLabel[qvText="title"] { font-size: 15px; font-weight: 600; color: $(text); }
qv--ElidedLabel[qvText="subtitle"] { font-size: 12px; color: $(text-muted); }
/* A payroll difference keeps its role's size and takes the colour of its sign. These come
   after the roles so that, at equal weight, the tone's colour wins. */
QLabel[qvTone="text"] { color: $(text); }
QLabel[qvTone="over-withheld"] { color: $(over-withheld); }
QLabel[qvTone="warning"] { color: $(warning); }

/* Buttons: secondary is the default look */
QPushButton, QToolButton[qvButton] {
    font-size: 13px;
    color: $(text);
    background: $(elevated);
    border: 1px solid $(border);
    border-radius: 11px;
    padding: 6px 14px;
    min-height: 20px;
}
QPushButton:hover, QToolButton[qvButton]:hover { border-color: $(border-strong); background: #ffffff; }
QPushButton:pressed, QToolButton[qvButton]:pressed { background: $(muted); }
QPushButton:focus, QToolButton[qvButton]:focus { border-color: $(ring-solid); }
QPushButton:disabled, QToolButton[qvButton]:disabled { color: $(text-faint); background: $(subtle); }
QPushButton[qvSmall="true"], QToolButton[qvSmall="true"] {
    font-size: 12px;
    border-radius: 8px;
    padding: 3px 10px;
    min-height: 18px;
}
QPushButton[qvButton="primary"] { color: $(on-primary); background: $(primary); border-color: $(primary); }
QPushButton[qvButton="primary"]:hover { background: $(primary-hover); border-color: $(primary-hover); }
QPushButton[qvButton="primary"]:disabled { background: $(primary-border); border-color: $(primary-border); color: $(on-primary); }
QPushButton[qvButton="ghost"], QToolButton[qvButton="ghost"] { color: $(text-muted); background: transparent; border-color: transparent; }
QPushButton[qvButton="ghost"]:hover, QToolButton[qvButton="ghost"]:hover { color: $(text); background: $(muted); }
QPushButton[qvButton="ghost"]:disabled, QToolButton[qvButton="ghost"]:disabled { color: $(text-faint); background: transparent; }
QPushButton[qvButton="danger"] { color: $(on-primary); background: $(danger); border-color: $(danger); }
QPushButton[qvButton="danger"]:hover { background: $(danger-hover); border-color: $(danger-hover); }
QPushButton[qvButton="danger"]:disabled { background: #f3a5a5; border-color: #f3a5a5; color: $(on-primary); }
QPushButton[qvButton="danger-soft"] { color: $(danger); background: transparent; border-color: transparent; }
QPushButton[qvButton="danger-soft"]:hover { background: $(danger-soft); }
QPushButton[qvButton="chip"] { background: $(muted); border-color: transparent; border-radius: 11px; }
QPushButton[qvButton="chip"]:hover { border-color: $(primary-border); }
QPushButton[qvButton="chip"]:checked { color: $(on-primary); background: $(primary); border-color: $(primary); }

/* Fields */
QLineEdit, QComboBox, QAbstractSpinBox {
    font-size: 13px;
    color: $(text);
    background: $(elevated);
    border: 1px solid $(border);
    border-radius: 11px;
    padding: 5px 10px;
    selection-background-color: $(primary-border);
    selection-color: $(text);
}
QLineEdit:hover, QComboBox:hover, QAbstractSpinBox:hover { border-color: $(border-strong); }
QLineEdit:focus, QComboBox:focus, QAbstractSpinBox:focus { border-color: $(ring-solid); background: #ffffff; }
QLineEdit:disabled, QComboBox:disabled, QAbstractSpinBox:disabled { color: $(text-faint); background: $(subtle); }
QLineEdit[qvText="numeric"], qv--AmountInput { font-family: $(mono); }
QPlainTextEdit {
    font-size: 12px;
    color: $(text);
    background: #ffffff;
    border: 1px solid $(border);
    border-radius: 11px;
    padding: 4px 6px;
    selection-background-color: $(primary-border);
    selection-color: $(text);
}
QPlainTextEdit:focus { border-color: $(ring-solid); }
QComboBox { padding-right: 22px; }
QComboBox::drop-down { border: none; width: 20px; subcontrol-origin: padding; subcontrol-position: center right; }
/* The arrow tells a drop-down from a text field: our own chevron. */
QComboBox::down-arrow { image: $(arrow-down); width: 10px; height: 10px; }
QComboBox::down-arrow:disabled { image: $(arrow-down-disabled); }
QComboBox QAbstractItemView {
    background: #ffffff;
    border: 1px solid $(border-strong);
    border-radius: 8px;
    selection-background-color: $(muted-solid);
    selection-color: $(text);
    outline: 0;
}

/* The date field's selectors: 12-pixel text, at least 68 pixels wide, dimmed to 55 % when off */
qv--ChineseDateInput QComboBox { font-size: 12px; padding: 3px 18px 3px 8px; border-radius: 8px; }
qv--ChineseDateInput QComboBox::drop-down { width: 16px; }
/* In table rows (the roster) the selectors keep their arrow on less room, for the names. */
qv--ChineseDateInput[qvCompact="true"] QComboBox { padding: 3px 13px 3px 6px; }
qv--ChineseDateInput[qvCompact="true"] QComboBox::drop-down { width: 13px; }
qv--ChineseDateInput[qvCompact="true"] QComboBox::down-arrow { width: 8px; height: 8px; }
qv--ChineseDateInput QComboBox:disabled {
    color: $(text-dimmed);
    background: $(elevated-dimmed);
    border-color: $(border-dimmed);
}

/* Banners and badges */
QLabel[qvBanner="info"] {
    font-size: 12px; color: $(info-banner-text); background: $(primary-soft);
    border: 1px solid $(primary-border); border-radius: 11px; padding: 6px 10px;
}
QLabel[qvBanner="accent"] {
    font-size: 12px; color: $(accent-banner-text); background: $(warning-soft);
    border: 1px solid $(accent-banner-border); border-radius: 11px; padding: 6px 10px;
}
QLabel[qvBadge="soft"] {
    font-size: 11px; color: $(primary); background: $(primary-soft);
    border: 1px solid $(primary-border); border-radius: 8px; padding: 0 6px;
}
/* Named again under a tinted row so that the row's background rule does not win. */
QLabel[qvBadge="quiet"], QWidget[qvCurrentRow="true"] QLabel[qvBadge="quiet"] {
    font-size: 11px; font-weight: 600; color: $(primary); background: $(primary-border);
    border: none; border-radius: 4px; padding: 1px 5px;
}
QLabel[qvBadge="success"] {
    font-size: 11px; color: $(success); background: $(success-soft);
    border: 1px solid #a7f3d0; border-radius: 8px; padding: 0 6px;
}

/* Tables */
QTableView {
    font-size: 13px;
    color: $(text-secondary);
    background: #ffffff;
    border: 1px solid $(border);
    border-radius: 16px;
    gridline-color: $(border);
    selection-background-color: $(primary-soft);
    selection-color: $(text);
    outline: 0;
}
QTableView::item { border-bottom: 1px solid $(border); padding: 0 6px; }
QTableView::item:hover { background: #f7f9fc; }
QTableView[qvWidgetCells="true"]::item { padding: 0; border: none; }
/* No colour here: selected text takes the table's selection-color, and a cell whose model
   gives a colour of its own (a difference) keeps it. */
QTableView::item:selected { background: $(primary-soft); }
QHeaderView { background: transparent; }
QHeaderView::section {
    font-size: 11px;
    color: $(text-muted);
    background: $(subtle);
    border: none;
    border-bottom: 1px solid $(border);
    padding: 6px;
}

/* Scroll bars: thin, out of the way */
QScrollBar:vertical { background: transparent; width: 10px; margin: 2px; }
QScrollBar:horizontal { background: transparent; height: 10px; margin: 2px; }
QScrollBar::handle { background: $(border-strong); border-radius: 3px; }
QScrollBar::handle:vertical { min-height: 24px; }
QScrollBar::handle:horizontal { min-width: 24px; }
QScrollBar::handle:hover { background: $(text-faint); }
QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }
QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }

/* Panel: the frame of every board card */
qv--Panel {
    background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 rgba(255, 255, 255, 245), stop:1 rgba(245, 247, 255, 232));
    border: 1px solid rgba(255, 255, 255, 230);
    border-radius: 24px;
}
qv--Panel #qvPanelHeaderRule { background: $(border); border: none; min-height: 1px; max-height: 1px; }
qv--Panel QScrollArea, qv--Panel QScrollArea > QWidget > QWidget#qvPanelBody { background: transparent; border: none; }
qv--Panel QWidget#qvSalaryScrollContent { background: transparent; }
/* What a card shows when it has no panel of its own */
QFrame#qvPlaceholderRule { background: $(border); border: none; }

/* Boxes inside panels */
QFrame#qvInsightCard, qv--BonusMethodCard {
    background: $(elevated);
    border: 1px solid $(border);
    border-radius: 16px;
}
qv--BonusMethodCard[qvRecommended="true"] {
    border: 1px solid $(primary);
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #eef2ff, stop:1 #ffffff);
}
qv--BonusMethodCard QLabel#qvBonusCardBadge {
    font-size: 11px; font-weight: 600; color: #ffffff;
    background: $(primary); border-radius: 8px; padding: 1px 7px;
}
qv--BonusMethodCard QLabel#qvBonusCardAmount { font-family: $(mono); font-size: 22px; font-weight: 600; color: $(text); }
qv--BonusMethodCard QLabel#qvBonusCardLine { font-size: 12px; color: $(text-muted); }
QLabel#qvBullet { background: $(primary); border-radius: 3px; }
/* Square, borderless and opaque, with a hairline on its right edge where the scrolled
   columns slide under it. */
QTableView#qvFrozenColumn {
    border: none; border-right: 1px solid $(border-strong); border-radius: 0; background: #ffffff;
}
/* The standard deduction beside the month's fields: a figure to look at, not to type into,
   so it is dimmed to 70 %. */
QLineEdit#qvReferenceAmount, QLineEdit#qvReferenceAmount:hover, QLineEdit#qvReferenceAmount:disabled {
    color: $(text-reference); background: $(elevated-reference);
}
QLabel#qvReferenceLabel { color: $(text-muted-reference); }

/* The main window's header */
QFrame#shellHeader { background: $(elevated); border-bottom: 1px solid $(border); }
QLabel#shellBrandName { font-size: 15px; font-weight: 700; color: $(text); }
QFrame#shellDivider { background: $(border); }
QWidget#unitChip { background: $(muted); border-radius: 13px; }
QLabel#unitChipDot { background: $(text-faint); border-radius: 3px; }
QLabel#unitChipDot[qvActive="true"] { background: $(primary); }
QFrame#yearSelector { background: $(elevated); border: 1px solid $(border); border-radius: 12px; }
/* The next year to create stands apart from the years that exist, in every state. */
QPushButton#createNextYear, QPushButton#createNextYear:hover, QPushButton#createNextYear:pressed,
QPushButton#createNextYear:disabled {
    color: $(primary); background: $(primary-soft);
}
QToolButton#foldTab {
    background: $(elevated); border: 1px solid $(border); border-top: none;
    border-bottom-left-radius: 8px; border-bottom-right-radius: 8px;
}
QFrame#emptyUnitGuideCard { background: $(elevated); border: 1px solid $(border); border-radius: 24px; }
QLabel#emptyUnitGuideIcon { background: $(primary-soft); border-radius: 16px; }
/* The current unit's row in the unit list: its cells and everything in them. */
QWidget[qvCurrentRow="true"], QWidget[qvCurrentRow="true"] QWidget { background: $(primary-soft); }
QWidget[qvTableCell="true"] { border: none; border-bottom: 1px solid $(border); }

/* Modal dialogs */
qv--ModalDialog QFrame#qvDialogPanel {
    background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 rgba(248, 250, 255, 250), stop:1 rgba(237, 244, 252, 250));
    border: 1px solid rgba(255, 255, 255, 230);
    border-radius: 24px;
}
qv--ModalDialog QWidget#qvDialogFooter {
    background: $(subtle);
    border-top: 1px solid $(border);
    border-bottom-left-radius: 24px;
    border-bottom-right-radius: 24px;
}
qv--ModalDialog QLabel#qvDialogIcon { background: $(primary-soft); border: 1px solid $(primary-border); border-radius: 11px; }
qv--ModalDialog QScrollArea, qv--ModalDialog QWidget#qvDialogBodyViewport { background: transparent; border: none; }
QLabel#qvDialogMessage { font-size: 13px; color: $(text-secondary); }
QLabel#qvDialogDetail { font-size: 12px; color: $(text-muted); }

/* The card that says why the data could not be opened */
QWidget#startFailure {
    background: #ffffff;
    border: 1px solid $(border-strong);
    border-radius: 16px;
}

/* Round cross buttons in dialog headers and notifications */
QToolButton#qvCloseButton {
    background: transparent; border: 1px solid transparent; border-radius: 8px; padding: 2px;
}
QToolButton#qvCloseButton:hover { background: $(muted); }

/* The zoom buttons at the board's lower left */
QToolButton[qvRole="zoom"] { border: none; border-radius: 8px; background: transparent; }
QToolButton[qvRole="zoom"]:hover { background: $(muted); }
QToolButton[qvRole="zoom"]:pressed { background: $(primary-soft); }

/* Notifications */
QFrame#notificationBand { background: $(background); border-top: 1px solid $(border); }
qv--Notification { border-radius: 11px; }
qv--Notification QLabel#qvNotificationText { font-size: 13px; }
qv--Notification[qvKind="message"] { background: #ffffff; border: 1px solid $(border-strong); }
qv--Notification[qvKind="message"] QLabel#qvNotificationText { color: $(text); }
qv--Notification[qvKind="success"] { background: $(success-soft); border: 1px solid #a7f3d0; }
qv--Notification[qvKind="success"] QLabel#qvNotificationText { color: #065f46; }
qv--Notification[qvKind="error"] { background: $(danger-soft); border: 1px solid #fecaca; }
qv--Notification[qvKind="error"] QLabel#qvNotificationText { color: #991b1b; }

/* Employee picker */
qv--EmployeeCombobox QLabel#qvPickerLabel { font-size: 12px; color: $(text-muted); }
qv--EmployeeCombobox QLineEdit { padding-right: 30px; }
QToolButton#qvPickerToggle { background: transparent; border: none; border-radius: 8px; }
QToolButton#qvPickerToggle:hover { background: $(muted); }
QFrame#qvPickerPopup {
    background: #ffffff;
    border: 1px solid $(border-strong);
    border-radius: 11px;
}
QFrame#qvPickerPopup QListView { background: transparent; border: none; font-size: 13px; outline: 0; }
)qss";

} // namespace

QColor themeColor(ThemeColor role) {
    switch (role) {
    case ThemeColor::Background:
        return rgba(0xeef3fa);
    case ThemeColor::Elevated:
        return rgba(0xffffff, 0xb8);
    case ThemeColor::Subtle:
        return rgba(0xf4f7fc, 0xe8);
    case ThemeColor::Muted:
        return rgba(0xe4ebf7, 0x80);
    case ThemeColor::Primary:
        return rgba(0x6178c7);
    case ThemeColor::PrimaryHover:
        return rgba(0x5068b7);
    case ThemeColor::PrimarySoft:
        return rgba(0xe8edff, 0xa8);
    case ThemeColor::PrimaryBorder:
        return rgba(0xb8c6ed);
    case ThemeColor::Success:
        return rgba(0x059669);
    case ThemeColor::SuccessSoft:
        return rgba(0xecfdf5);
    case ThemeColor::Danger:
        return rgba(0xdc2626);
    case ThemeColor::DangerHover:
        return rgba(0xb91c1c);
    case ThemeColor::DangerSoft:
        return rgba(0xfef2f2);
    case ThemeColor::Warning:
        return rgba(0xd97706);
    case ThemeColor::WarningSoft:
        return rgba(0xfffbeb);
    case ThemeColor::Text:
        return rgba(0x25314b);
    case ThemeColor::TextSecondary:
        return rgba(0x4b5e82);
    case ThemeColor::TextMuted:
        return rgba(0x73819b);
    case ThemeColor::TextFaint:
        return rgba(0x97a3ba);
    case ThemeColor::Border:
        return rgba(0xcdd8ef, 0x91);
    case ThemeColor::BorderStrong:
        return rgba(0xacbce0);
    case ThemeColor::Ring:
        return rgba(0x4d7bde, 0x40);
    case ThemeColor::OverWithheld:
        return rgba(0x3730a3);
    case ThemeColor::Backdrop:
        return rgba(0x2a3a5b, 71); // 28 % of 255
    case ThemeColor::InfoBannerText:
        return rgba(0x3730a3);
    case ThemeColor::AccentBannerText:
        return rgba(0x92400e);
    case ThemeColor::AccentBannerBorder:
        return rgba(0xfde68a);
    case ThemeColor::OnPrimary:
    case ThemeColor::BrandMarkGlyph:
        return rgba(0xffffff);
    case ThemeColor::BrandMarkTop:
    case ThemeColor::ChartBarTop:
        return rgba(0x818cf8);
    case ThemeColor::BoardBackground:
        return themeColor(ThemeColor::Background);
    case ThemeColor::BoardGridDot:
        return rgba(0xa9b9d8, 0x4d);
    case ThemeColor::CardFillTop:
        return rgba(0xffffff, 0xf5);
    case ThemeColor::CardFillBottom:
        return rgba(0xf5f7ff, 0xe8);
    case ThemeColor::CardEdge:
        return rgba(0xffffff, 0xe6);
    case ThemeColor::CardEdgeHover:
        return rgba(0x4d7bde, 0x66);
    case ThemeColor::CardShadow:
        return rgba(0x25314b, 10);
    case ThemeColor::CardShadowHover:
        return rgba(0x4d7bde, 30);
    case ThemeColor::MiniMapFill:
        return rgba(0xffffff, 171); // 67 %
    case ThemeColor::MiniMapCard:
        return themeColor(ThemeColor::PrimaryBorder);
    case ThemeColor::MiniMapShade:
        return rgba(0xeaf0fa, 179); // 70 %
    case ThemeColor::MiniMapBorder:
    case ThemeColor::ZoomControlsBorder:
        return themeColor(ThemeColor::Border);
    case ThemeColor::ZoomControlsFill:
        return rgba(0xffffff, 0xeb);
    case ThemeColor::ZoomGlyph:
        return themeColor(ThemeColor::Text);
    case ThemeColor::ZoomGlyphDisabled:
        return themeColor(ThemeColor::TextFaint);
    case ThemeColor::TotalRowFill:
        return rgba(0xeef2ff);
    }
    return rgba(0x25314b);
}

namespace {

QString cssOf(const QColor& c) {
    if (c.alpha() == 255)
        return c.name(QColor::HexRgb);
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(c.red())
        .arg(c.green())
        .arg(c.blue())
        .arg(c.alpha());
}

// A translucent colour laid over white, for places where a style sheet cannot blend.
QColor overWhite(const QColor& c) {
    const double a = c.alphaF();
    auto mix = [a](int v) { return static_cast<int>(v * a + 255 * (1 - a) + 0.5); };
    return QColor(mix(c.red()), mix(c.green()), mix(c.blue()));
}

QColor withAlpha(QColor c, double factor) {
    c.setAlphaF(c.alphaF() * factor);
    return c;
}

} // namespace

QString themeColorCss(ThemeColor role) {
    return cssOf(themeColor(role));
}

namespace {

// A style sheet takes pictures only from files, so the chevron of our icon set is drawn
// once per run into a private folder (removed when the program ends), at 1x and 2x.
// Without an application (nothing can be painted yet) the rule gets no picture.
QString chevronImage(const QString& name, ThemeColor colour) {
    if (!QGuiApplication::instance())
        return QStringLiteral("none");
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/quorvane-theme-XXXXXX"));
    if (!dir.isValid())
        return QStringLiteral("none");
    const QString path = dir.filePath(name + QStringLiteral(".png"));
    if (!QFile::exists(path)) {
        const QIcon icon = makeIcon(IconName::ChevronDown, themeColor(colour));
        for (const int scale : {1, 2}) {
            QImage image(QSize(12, 12) * scale, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter painter(&image);
            icon.paint(&painter, image.rect());
            painter.end();
            image.save(scale == 1 ? path : dir.filePath(name + QStringLiteral("@2x.png")));
        }
    }
    return QStringLiteral("url(\"%1\")").arg(QDir::fromNativeSeparators(path));
}

} // namespace

QStringList loadBundledFonts(const QString& dir) {
    QStringList families;
    const QStringList files = QDir(dir).entryList(
        {QStringLiteral("*.ttf"), QStringLiteral("*.otf"), QStringLiteral("*.ttc")}, QDir::Files,
        QDir::Name);
    for (const QString& file : files) {
        const int id = QFontDatabase::addApplicationFont(QDir(dir).filePath(file));
        if (id < 0)
            continue;
        for (const QString& family : QFontDatabase::applicationFontFamilies(id))
            if (!families.contains(family))
                families << family;
    }
    return families;
}

QString bundledFontDir() {
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("fonts"));
}

QStringList interfaceFontFamilies() {
    return {QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Segoe UI"),
            QStringLiteral("PingFang SC"),      QStringLiteral("Microsoft YaHei UI"),
            QStringLiteral("Microsoft YaHei"),  QStringLiteral("sans-serif")};
}

namespace {

// Whether the ten digits of a face take the same room: what lets amounts line up in a
// column. Checked by measuring rather than trusted to the face's fixed-pitch flag, which
// some monospaced faces with wide extra glyphs (Noto Sans Mono) do not carry.
bool digitsLineUp(const QString& family) {
    QFont font(family);
    font.setPixelSize(13);
    if (QFontInfo(font).family().compare(family, Qt::CaseInsensitive) != 0)
        return false; // not installed under this name: some other face would answer
    const QFontMetricsF metrics(font);
    const qreal zero = metrics.horizontalAdvance(u'0');
    for (char16_t d = u'1'; d <= u'9'; ++d)
        if (std::abs(metrics.horizontalAdvance(QChar(d)) - zero) > 0.01)
            return false;
    return zero > 0;
}

} // namespace

QStringList monospaceFontFamilies() {
    // Generic "monospace" at the end of a list of families is not resolved by Qt and would
    // fall back to a proportional face, so the list names faces only: the preferred ones,
    // then the system's fixed face and common ones, keeping those whose digits line up.
    if (!QGuiApplication::instance())
        return {QStringLiteral("Cascadia Code"), QStringLiteral("Menlo"),
                QStringLiteral("Consolas"), QStringLiteral("monospace")};
    static const QStringList families = [] {
        QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        fixed.setStyleHint(QFont::TypeWriter);
        const QStringList wanted = {
            QStringLiteral("Cascadia Code"),    QStringLiteral("Menlo"),
            QStringLiteral("Consolas"),         QFontInfo(fixed).family(),
            QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Liberation Mono"),
            QStringLiteral("Noto Sans Mono"),   QStringLiteral("Courier New"),
        };
        QStringList out;
        for (const QString& family : wanted)
            if (!out.contains(family) && digitsLineUp(family))
                out << family;
        if (out.isEmpty())
            out << QFontInfo(fixed).family();
        return out;
    }();
    return families;
}

QFont numericFont(int pixelSize) {
    QFont f;
    f.setFamilies(monospaceFontFamilies());
    f.setStyleHint(QFont::Monospace);
    f.setFixedPitch(true);
    f.setPixelSize(pixelSize);
    return f;
}

QFont interfaceFont(int pixelSize) {
    QFont f;
    f.setFamilies(interfaceFontFamilies());
    f.setStyleHint(QFont::SansSerif);
    f.setPixelSize(pixelSize);
    return f;
}

QString applicationStyleSheet() {
    QString sheet = QString::fromUtf16(kSheetTemplate);
    const std::pair<const char16_t*, QString> tokens[] = {
        {u"$(font)", quotedFamilies(interfaceFontFamilies())},
        {u"$(arrow-down-disabled)",
         chevronImage(QStringLiteral("arrow-down-disabled"), ThemeColor::TextFaint)},
        {u"$(arrow-down)", chevronImage(QStringLiteral("arrow-down"), ThemeColor::TextMuted)},
        {u"$(mono)", quotedFamilies(monospaceFontFamilies())},
        {u"$(background)", themeColorCss(ThemeColor::Background)},
        {u"$(elevated-dimmed)", cssOf(withAlpha(themeColor(ThemeColor::Elevated), 0.55))},
        {u"$(elevated-reference)", cssOf(withAlpha(themeColor(ThemeColor::Elevated), 0.6))},
        {u"$(elevated)", themeColorCss(ThemeColor::Elevated)},
        {u"$(subtle)", themeColorCss(ThemeColor::Subtle)},
        {u"$(muted-solid)", cssOf(overWhite(themeColor(ThemeColor::Muted)))},
        {u"$(muted)", themeColorCss(ThemeColor::Muted)},
        {u"$(primary-hover)", themeColorCss(ThemeColor::PrimaryHover)},
        {u"$(primary-soft)", themeColorCss(ThemeColor::PrimarySoft)},
        {u"$(primary-border)", themeColorCss(ThemeColor::PrimaryBorder)},
        {u"$(primary)", themeColorCss(ThemeColor::Primary)},
        {u"$(success-soft)", themeColorCss(ThemeColor::SuccessSoft)},
        {u"$(success)", themeColorCss(ThemeColor::Success)},
        {u"$(danger-hover)", themeColorCss(ThemeColor::DangerHover)},
        {u"$(danger-soft)", themeColorCss(ThemeColor::DangerSoft)},
        {u"$(danger)", themeColorCss(ThemeColor::Danger)},
        {u"$(warning-soft)", themeColorCss(ThemeColor::WarningSoft)},
        {u"$(warning)", themeColorCss(ThemeColor::Warning)},
        {u"$(text-secondary)", themeColorCss(ThemeColor::TextSecondary)},
        {u"$(text-muted)", themeColorCss(ThemeColor::TextMuted)},
        {u"$(text-faint)", themeColorCss(ThemeColor::TextFaint)},
        {u"$(text-dimmed)", cssOf(withAlpha(themeColor(ThemeColor::Text), 0.55))},
        {u"$(text-reference)", cssOf(withAlpha(themeColor(ThemeColor::Text), 0.7))},
        {u"$(text-muted-reference)", cssOf(withAlpha(themeColor(ThemeColor::TextMuted), 0.7))},
        {u"$(text)", themeColorCss(ThemeColor::Text)},
        {u"$(border-strong)", themeColorCss(ThemeColor::BorderStrong)},
        {u"$(border-dimmed)", cssOf(withAlpha(themeColor(ThemeColor::Border), 0.55))},
        {u"$(border)", themeColorCss(ThemeColor::Border)},
        // A style sheet cannot draw a ring outside the box, so focus shows on the border in
        // the ring's hue, made opaque enough to be seen on a hairline.
        {u"$(ring-solid)", cssOf(withAlpha(themeColor(ThemeColor::Ring), 2.6))},
        {u"$(over-withheld)", themeColorCss(ThemeColor::OverWithheld)},
        {u"$(info-banner-text)", themeColorCss(ThemeColor::InfoBannerText)},
        {u"$(accent-banner-text)", themeColorCss(ThemeColor::AccentBannerText)},
        {u"$(accent-banner-border)", themeColorCss(ThemeColor::AccentBannerBorder)},
        {u"$(on-primary)", themeColorCss(ThemeColor::OnPrimary)},
    };
    for (const auto& [token, value] : tokens)
        sheet.replace(QString::fromUtf16(token), value);
    return sheet;
}

void applyApplicationTheme(QApplication& app) {
    app.setFont(interfaceFont(13));
    app.setStyleSheet(applicationStyleSheet());
}

void repolish(QWidget* widget) {
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
}

namespace {

// Sets a property the style sheet selects on; false when it already had that value. A
// repolish recomputes the widget's style and relayouts its window's section, so the panels'
// refreshes (on every keystroke) must only pay for it when the look really changes.
bool setStyleProperty(QWidget* widget, const char* name, const QVariant& value) {
    if (widget->property(name) == value)
        return false;
    widget->setProperty(name, value);
    return true;
}

} // namespace

namespace {

// The icon set by setButtonIcon, kept so that a change of kind can draw it again.
constexpr char kIconProperty[] = "qvIcon";

// Light buttons, with or without a frame, draw their icon a shade softer than the main text;
// on a coloured button it takes the label's colour. A bare tool button (a close cross, a
// list's toggle) has no label and stays muted.
ThemeColor iconTintOf(const QAbstractButton* button) {
    const QString kind = button->property("qvButton").toString();
    if (kind == u"primary" || kind == u"danger")
        return ThemeColor::OnPrimary;
    if (kind == u"secondary" || kind == u"ghost" || kind == u"chip")
        return ThemeColor::TextSecondary;
    if (kind == u"danger-soft")
        return ThemeColor::Danger;
    return ThemeColor::TextMuted;
}

void tintButtonIcon(QAbstractButton* button) {
    const QVariant icon = button->property(kIconProperty);
    if (icon.isValid())
        button->setIcon(
            makeIcon(static_cast<IconName>(icon.toInt()), themeColor(iconTintOf(button))));
}

} // namespace

void styleButton(QAbstractButton* button, ButtonKind kind, ButtonSize size) {
    const char16_t* name = u"secondary";
    switch (kind) {
    case ButtonKind::Primary:
        name = u"primary";
        break;
    case ButtonKind::Secondary:
        name = u"secondary";
        break;
    case ButtonKind::Ghost:
        name = u"ghost";
        break;
    case ButtonKind::Danger:
        name = u"danger";
        break;
    case ButtonKind::DangerSoft:
        name = u"danger-soft";
        break;
    case ButtonKind::Chip:
        name = u"chip";
        break;
    }
    const bool kindChanged = setStyleProperty(button, "qvButton", QString::fromUtf16(name));
    if (setStyleProperty(button, "qvSmall", size == ButtonSize::Small) || kindChanged)
        repolish(button);
    if (kindChanged)
        tintButtonIcon(button);
}

void setButtonIcon(QAbstractButton* button, IconName name) {
    button->setProperty(kIconProperty, static_cast<int>(name));
    tintButtonIcon(button);
}

void setTextRole(QWidget* widget, TextRole role) {
    const char16_t* name = u"body";
    switch (role) {
    case TextRole::Body:
        name = u"body";
        break;
    case TextRole::Secondary:
        name = u"secondary";
        break;
    case TextRole::Title:
        name = u"title";
        break;
    case TextRole::Subtitle:
        name = u"subtitle";
        break;
    case TextRole::Label:
        name = u"label";
        break;
    case TextRole::Hint:
        name = u"hint";
        break;
    case TextRole::Numeric:
        name = u"numeric";
        break;
    case TextRole::Error:
        name = u"error";
        break;
    case TextRole::SectionHeading:
        name = u"section-heading";
        break;
    case TextRole::Caption:
        name = u"caption";
        break;
    }
    if (setStyleProperty(widget, "qvText", QString::fromUtf16(name)))
        repolish(widget);
}

void setTextTone(QWidget* widget, TextTone tone) {
    QVariant name;
    switch (tone) {
    case TextTone::Role:
        break;
    case TextTone::Text:
        name = QStringLiteral("text");
        break;
    case TextTone::OverWithheld:
        name = QStringLiteral("over-withheld");
        break;
    case TextTone::Warning:
        name = QStringLiteral("warning");
        break;
    }
    if (setStyleProperty(widget, "qvTone", name))
        repolish(widget);
}

void styleBanner(QLabel* label, BannerKind kind) {
    label->setWordWrap(true);
    if (setStyleProperty(label, "qvBanner",
                         kind == BannerKind::Info ? QStringLiteral("info")
                                                  : QStringLiteral("accent")))
        repolish(label);
}

void styleBadge(QLabel* label, BadgeKind kind) {
    QString name = QStringLiteral("soft");
    if (kind == BadgeKind::Success)
        name = QStringLiteral("success");
    else if (kind == BadgeKind::Quiet)
        name = QStringLiteral("quiet");
    if (setStyleProperty(label, "qvBadge", name))
        repolish(label);
}

void paintWindowBackground(QPainter& painter, const QRectF& rect) {
    painter.fillRect(rect, themeColor(ThemeColor::Background));
    const double reach = std::max(rect.width(), rect.height()) * 0.55;
    auto glow = [&](QPointF centre, QColor colour) {
        QRadialGradient g(centre, reach);
        g.setColorAt(0, colour);
        colour.setAlpha(0);
        g.setColorAt(1, colour);
        painter.fillRect(rect, g);
    };
    glow(rect.topLeft(), QColor(0x61, 0x78, 0xc7, 34));
    glow(rect.topRight(), QColor(0x05, 0x96, 0x69, 22));
}

} // namespace qv
