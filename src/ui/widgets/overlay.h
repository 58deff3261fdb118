#pragma once

class QWidget;

namespace qv {

// Dialogs, the picker list and notifications are child widgets laid over the whole window
// rather than separate windows: they stay inside it, move with it and scale with the board.
// Their stacking is fixed by layer, later opening first within a layer.
enum class OverlayLayer : int {
    Dialog = 100,       // ordinary dialogs
    RaisedDialog = 200, // unit management, above ordinary dialogs
    TopDialog = 300,    // dialogs opened from a raised one
    Notifications = 1000,
};

// Marks a child as an overlay of its parent and stamps it as the newest of its layer.
void markOverlay(QWidget* overlay, OverlayLayer layer);
// Raises the parent's overlay children above everything else, in layer order.
void restackOverlays(QWidget* parent);

// The band along a window's bottom edge kept for its notifications (0: none). Dialogs centre
// their panel above it, so that a notification never lies over a dialog's buttons.
void setReservedBottom(QWidget* window, int pixels);
int reservedBottom(const QWidget* window);

// Width of the window the user sees. Widgets inside a board card live in a hidden
// top-level that the scene draws, so their own window() says nothing about the screen.
int visibleWindowWidth(const QWidget* widget);
// The top-level widget the user sees, looking through a card's proxy to the view.
QWidget* visibleWindow(const QWidget* widget);

} // namespace qv
