#pragma once

#include <string_view>

namespace qv::appconfig {

// Fixed at build time; nothing here is read from a file at run time.

inline constexpr std::string_view kProductName = "Quorvane";
inline constexpr std::string_view kVersion = "1.0.7";
/// Reverse-domain identifier; it also names the per-user configuration directory.
inline constexpr std::string_view kIdentifier = "app.quorvane.desktop";
inline constexpr std::string_view kDescription = "Quorvane — 个人所得税预估与年终奖优化";

inline constexpr std::string_view kMainWindowLabel = "main";
inline constexpr std::string_view kMainWindowTitle = "Quorvane";
/// Inner size of the main window, in logical pixels.
inline constexpr int kInitialWidth = 1280;
inline constexpr int kInitialHeight = 800;
inline constexpr int kMinimumWidth = 960;
inline constexpr int kMinimumHeight = 640;

/// Exit status of a start-up that could not take the instance lock.
inline constexpr int kStartupFailureExitCode = 1;

} // namespace qv::appconfig
