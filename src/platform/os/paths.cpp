/*
 * Works out the path of the settings file from the environment, the program's own location and the
 * user's home, and creates folder trees. SettingsFilePath gathers the facts and leaves the choice
 * to ChooseSettingsFile, which touches no file system. A folder that cannot be found is passed on
 * as an empty string, which the later steps treat as absent.
 */
#include "platform/os/paths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace nubika::os {
namespace {

std::string Join(const std::string& folder, std::string_view name) {
  if (folder.empty()) return std::string(name);
  std::string out = folder;
  if (out.back() != '/') out += '/';
  out += name;
  return out;
}

std::string HomeFolder() {
  // A relative or empty HOME is passed over like an unset one, and the password database answers
  // instead.
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') return home;
  // getpwuid_r with a buffer sized by sysconf, growing on ERANGE.
  long hint = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(hint > 0 ? static_cast<std::size_t>(hint) : 1024);
  for (;;) {
    passwd entry{};
    passwd* found = nullptr;
    int rc = getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found);
    // The doubling ends once the buffer has reached 1 MiB; ERANGE then falls through to the empty
    // result.
    if (rc == ERANGE && buffer.size() < (1u << 20)) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    if (rc != 0 || found == nullptr || found->pw_dir == nullptr) return {};
    // pw_dir points into buffer, so the text has to be copied into the returned string before
    // buffer goes away.
    return found->pw_dir;
  }
}

}  // namespace

Result<std::string> ProgramFolder() {
  std::vector<char> buffer(4096);
  for (;;) {
    ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return Error{ErrorCode::IoError, "cannot read /proc/self/exe"};
    // readlink cuts a long path silently and adds no terminating zero, so a completely filled
    // buffer may hold a shortened path and is retried at twice the size, up to 65536 bytes.
    if (static_cast<std::size_t>(n) < buffer.size()) {
      std::string exe(buffer.data(), static_cast<std::size_t>(n));
      std::size_t slash = exe.rfind('/');
      if (slash == std::string::npos)
        return Error{ErrorCode::Malformed, "program path not absolute"};
      // For a program at "/app", substr(0, 0) would give an empty string.
      if (slash == 0) return std::string("/");
      return exe.substr(0, slash);
    }
    if (buffer.size() >= (1u << 16)) return Error{ErrorCode::TooLarge, "program path too long"};
    buffer.resize(buffer.size() * 2);
  }
}

Result<std::string> ConfigFolder() {
  // The base-directory rules ignore a relative XDG_CONFIG_HOME.
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && xdg[0] == '/')
    return Join(xdg, "nubika");
  std::string home = HomeFolder();
  if (home.empty()) return Error{ErrorCode::NotFound, "no home folder"};
  return Join(Join(home, ".config"), "nubika");
}

bool FolderIsWritable(const std::string& folder) {
  if (folder.empty()) return false;
  struct stat st {};
  if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  // Creating an entry in a folder needs search permission as well as write permission.
  return access(folder.c_str(), W_OK | X_OK) == 0;
}

std::string ChooseSettingsFile(std::string_view overridePath, const std::string& programFolder,
                               bool programFolderWritable, const std::string& configFolder,
                               std::string_view fileName) {
  if (!overridePath.empty()) return std::string(overridePath);
  if (programFolderWritable && !programFolder.empty()) return Join(programFolder, fileName);
  if (configFolder.empty()) return {};
  return Join(configFolder, fileName);
}

Result<std::string> SettingsFilePath(std::string_view fileName) {
  const char* override = std::getenv("NUBIKA_SETTINGS");
  if (override != nullptr && override[0] != '\0') return std::string(override);
  Result<std::string> program = ProgramFolder();
  std::string programFolder = program ? *program : std::string();
  Result<std::string> config = ConfigFolder();
  std::string configFolder = config ? *config : std::string();
  std::string path = ChooseSettingsFile({}, programFolder, FolderIsWritable(programFolder),
                                        configFolder, fileName);
  if (path.empty()) return Error{ErrorCode::NotFound, "no folder for the settings file"};
  return path;
}

Status CreateFolderTree(const std::string& folder) {
  if (folder.empty()) return Error{ErrorCode::InvalidArgument, "empty folder name"};
  struct stat st {};
  if (stat(folder.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return {};
    return Error{ErrorCode::IoError, "a file stands where the folder should be"};
  }
  // Finds the slash before the last component, ignoring trailing ones: "a/b/" gives 1, so the
  // parent is "a". A result of 0 means the parent is "/", which needs no creating.
  std::size_t slash = folder.find_last_not_of('/');
  if (slash != std::string::npos) slash = folder.rfind('/', slash);
  if (slash != std::string::npos && slash > 0) {
    Status parent = CreateFolderTree(folder.substr(0, slash));
    if (!parent) return parent;
  }
  // Another process may have created the folder since the stat above, hence EEXIST counts as
  // success.
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
    return Error{ErrorCode::IoError, "cannot create folder"};
  return {};
}

}  // namespace nubika::os
