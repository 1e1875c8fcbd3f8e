// A folder of its own for each test, removed with everything in it afterwards.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace nubika::startup::testing {

class TempFolder {
 public:
  TempFolder() {
    std::string base = std::filesystem::temp_directory_path().string() + "/nubika-startup-XXXXXX";
    if (mkdtemp(base.data()) != nullptr) path_ = base;
  }
  ~TempFolder() {
    std::error_code ignored;
    // Folders a test made unreadable must be opened up again before they can be removed.
    for (auto it = std::filesystem::recursive_directory_iterator(
             path_, std::filesystem::directory_options::skip_permission_denied, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
      if (it->is_directory(ignored) && !it->is_symlink(ignored)) chmod(it->path().c_str(), 0700);
    }
    chmod(path_.c_str(), 0700);
    std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(std::string_view name) const { return path_ + "/" + std::string(name); }

  // Writes a file (creating its folders) and returns its full path.
  std::string Write(std::string_view name, std::string_view bytes = "x") const {
    std::string full = *this / name;
    std::filesystem::create_directories(std::filesystem::path(full).parent_path());
    std::ofstream(full, std::ios::binary) << bytes;
    return full;
  }

  std::string MakeFolder(std::string_view name) const {
    std::string full = *this / name;
    std::filesystem::create_directories(full);
    return full;
  }

 private:
  std::string path_;
};

inline std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Root can open any file whatever its mode, so permission tests have nothing to show there.
inline bool PermissionsAreEnforced() {
  return geteuid() != 0;
}

}  // namespace nubika::startup::testing
