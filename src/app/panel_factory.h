#pragma once

#include <functional>

class QWidget;

namespace qv {

struct BoardNode;
class AppShell;

// Which widget each board card shows, and the overlays that live beside the board.
std::function<QWidget*(const BoardNode&, AppShell&)> makePanelFactory();
std::function<void(AppShell&)> makeOverlayInstaller();

} // namespace qv
