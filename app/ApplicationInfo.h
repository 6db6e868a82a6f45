#pragma once

/** The application's name and version, as the framework and the main window show them. */
namespace applicationinfo
{
/** The application's name. */
inline constexpr const char* name = "SDK Demo";
/** The application's version. */
inline constexpr const char* version = "0.1.0";
} // namespace applicationinfo
