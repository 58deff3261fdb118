#include "panel_factory.h"

#include "domain/board_layout.h"
#include "ui/shell/app_shell.h"

namespace qv {

std::function<QWidget*(const BoardNode&, AppShell&)> makePanelFactory() {
    // Cards without a panel of their own show their placeholder.
    return [](const BoardNode&, AppShell&) -> QWidget* { return nullptr; };
}

std::function<void(AppShell&)> makeOverlayInstaller() {
    return [](AppShell&) {};
}

} // namespace qv
