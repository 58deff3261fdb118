#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>

#include "ui/widgets/icons.h"

class QAbstractButton;
class QApplication;
class QLabel;
class QPainter;
class QRectF;
class QWidget;

namespace qv {

// The one light theme. Painting code (board, delegates) asks for colours here; widgets get
// theirs from the application style sheet, which is built from the same table.
enum class ThemeColor {
    Background,    // window background, loading screen
    Elevated,      // fields, secondary buttons
    Subtle,        // table headers, dialog footers, section boxes
    Muted,         // chips, hover backgrounds
    Primary,       // primary buttons, active chips, accents
    PrimaryHover,  //
    PrimarySoft,   // selected rows, info banners, soft badges
    PrimaryBorder, // borders of soft elements
    Success,
    SuccessSoft,
    Danger,
    DangerHover,
    DangerSoft,
    Warning,
    WarningSoft,
    Text,
    TextSecondary,
    TextMuted,
    TextFaint,
    Border,       // every hairline
    BorderStrong, // hover border of fields
    Ring,         // focus ring
    OverWithheld, // positive payroll difference
    Backdrop,     // behind modal dialogs
    InfoBannerText,
    AccentBannerText,
    AccentBannerBorder,
    OnPrimary, // text and icons on primary and danger buttons

    // What is painted by hand rather than styled, one role per part, so that its colour is
    // changed here even where it happens to equal one of the roles above.
    BrandMarkTop,       // the header's brand square: gradient from here to Primary
    BrandMarkGlyph,     // its calculator
    BoardBackground,    // the board behind the cards
    BoardGridDot,       // its dot grid, laid over the background
    CardFillTop,        // a card's fill, gradient from its upper left...
    CardFillBottom,     // ...to its lower right
    CardEdge,           // a card's hairline at rest
    CardEdgeHover,      // and under the mouse
    CardShadow,         // the shade below a card at rest; its alpha is the shade's deepest
    CardShadowHover,    // the glow around a card under the mouse, the same way
    MiniMapFill,        // the mini-map's ground
    MiniMapCard,        // a card on it
    MiniMapShade,       // what lies outside the view
    MiniMapBorder,      // its outline
    ZoomControlsFill,   // the box of the zoom buttons
    ZoomControlsBorder, // its outline
    ZoomGlyph,          // the zoom buttons' plus, minus and fit
    ZoomGlyphDisabled,  // the same when the zoom is at its end
    ChartBarTop,        // a month's bar in the chart: gradient from here to Primary
    TotalRowFill,       // the totals row of the all-staff table
};

QColor themeColor(ThemeColor role);
// The colour as style sheet text: "#rrggbb" or "rgba(r, g, b, a)".
QString themeColorCss(ThemeColor role);

// Corner radii in pixels.
inline constexpr int kRadiusSmallButton = 8;
inline constexpr int kRadiusControl = 11; // buttons, fields
inline constexpr int kRadiusBox = 16;     // tables, section boxes
inline constexpr int kRadiusCard = 24;    // panels, dialogs

// Makes the font files (.ttf, .otf, .ttc) in `dir` available to this process, for a program
// that carries its fonts beside itself (Windows has no Noto Sans CJK SC of its own); a folder
// that is missing is fine. Returns the families gained.
QStringList loadBundledFonts(const QString& dir);
// The folder of fonts beside the executable: <program folder>/fonts.
QString bundledFontDir();

// "Noto Sans CJK SC" comes first: without it, fontconfig picks the Japanese variant for the
// shared Han characters and 单/说 come out with the wrong strokes.
QStringList interfaceFontFamilies();
// Faces whose ten digits have equal advances, preferred first (measured once per run).
QStringList monospaceFontFamilies();
// Monospaced font with digits of equal width, for every number and amount.
QFont numericFont(int pixelSize = 13);
QFont interfaceFont(int pixelSize = 13);

// The whole application style sheet. Widgets of this program style themselves through the
// dynamic properties below rather than setFont/setPalette: a style sheet font overrides
// whatever setFont set for the same attributes.
QString applicationStyleSheet();
// Sets the application font (families above, 13 px) and the style sheet.
void applyApplicationTheme(QApplication& app);

enum class ButtonKind { Primary, Secondary, Ghost, Danger, DangerSoft, Chip };
enum class ButtonSize { Normal, Small };
void styleButton(QAbstractButton* button, ButtonKind kind, ButtonSize size = ButtonSize::Normal);
// Gives `button` the icon `name` in the tint of its kind, before or after styleButton (a
// later change of kind re-tints it). A button of no kind (a round close cross, a list's
// toggle) gets a muted one.
void setButtonIcon(QAbstractButton* button, IconName name);

enum class TextRole {
    Body,           // 13 px, main text colour
    Secondary,      // 13 px, secondary colour (dialog body, table cells)
    Title,          // 15 px semi-bold
    Subtitle,       // 12 px muted
    Label,          // 12 px muted
    Hint,           // 11 px faint
    Numeric,        // monospaced digits, 13 px
    Error,          // 12 px danger colour, error lines
    SectionHeading, // 13 px semi-bold, main text colour: the heading of a box in a panel
    Caption,        // 11 px muted, small notes beside controls
};
void setTextRole(QWidget* widget, TextRole role);

// A colour laid over a label's role, for figures whose sign has a colour (payroll
// differences). `Role` takes it off again, back to the role's own colour.
enum class TextTone { Role, Text, OverWithheld, Warning };
void setTextTone(QWidget* widget, TextTone tone);

enum class BannerKind { Info, Accent };
void styleBanner(QLabel* label, BannerKind kind);

// Quiet: a mark inside a row ("当前"), with no frame that could pass for a button.
enum class BadgeKind { Soft, Success, Quiet };
void styleBadge(QLabel* label, BadgeKind kind);

// The window background: the base colour with a faint blue glow at the upper left and a
// faint green one at the upper right.
void paintWindowBackground(QPainter& painter, const QRectF& rect);

// Re-applies the style sheet after a dynamic property changed.
void repolish(QWidget* widget);

} // namespace qv
