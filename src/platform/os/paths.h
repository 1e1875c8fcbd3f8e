// Where the program lives and where a user's configuration goes.
//
// The settings file sits beside the program when that folder is writable (a portable install, as
// on Windows); otherwise it goes to the user's configuration folder,
// $XDG_CONFIG_HOME/nubika (by default ~/.config/nubika). The environment variable NUBIKA_SETTINGS,
// when set to a non-empty path, names the settings file outright; tests and packagers use it.
#pragma once

#include <string>
#include <string_view>

#include "platform/result.h"

namespace nubika::os {

// The folder that holds the running executable, without a trailing "/" (except for "/" itself),
// read from /proc/self/exe.
Result<std::string> ProgramFolder();

// $XDG_CONFIG_HOME/nubika when XDG_CONFIG_HOME is an absolute path, otherwise
// $HOME/.config/nubika (the home folder from the password database when HOME is unset). The
// folder is not created.
Result<std::string> ConfigFolder();

// True when the current user may create files in the folder.
bool FolderIsWritable(const std::string& folder);

// The placement rule on its own, so it can be tested without touching the real folders:
// `overridePath` when it is not empty; otherwise `fileName` in `programFolder` when that folder is
// writable; otherwise `fileName` in `configFolder`.
std::string ChooseSettingsFile(std::string_view overridePath, const std::string& programFolder,
                               bool programFolderWritable, const std::string& configFolder,
                               std::string_view fileName);

// The settings file for this process: ChooseSettingsFile applied to NUBIKA_SETTINGS, the
// program folder and the configuration folder.
Result<std::string> SettingsFilePath(std::string_view fileName);

// Creates the folder and every missing parent (mode 0700 for new folders, as configuration
// folders are private to the user). Succeeds when the folder already exists.
Status CreateFolderTree(const std::string& folder);

}  // namespace nubika::os
