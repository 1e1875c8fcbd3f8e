// nubika-assets OUTDIR [builtin|demo|all]: writes the generated pictures below OUTDIR (the
// repository's assets/ folder when they are refreshed). Prints every file written.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string_view>

#include "pictures.h"

// Chooses one or both picture sets from the second argument, which defaults to all, and has the
// pictures built in memory before the first file is written. Bad arguments end the run with status
// 2 and touch nothing on disk; a failed write ends it with status 1 and leaves the files already
// written.
int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: nubika-assets OUTDIR [builtin|demo|all]\n");
    return 2;
  }
  const std::filesystem::path out = argv[1];
  const std::string_view which = argc == 3 ? argv[2] : "all";
  if (which != "builtin" && which != "demo" && which != "all") {
    std::fprintf(stderr, "nubika-assets: unknown set '%s'\n", argv[2]);
    return 2;
  }
  std::vector<nubika::assets::GeneratedFile> files;
  if (which != "demo") files = nubika::assets::BuiltInPictures();
  if (which != "builtin") {
    for (auto& f : nubika::assets::DemoPictures())
      files.push_back(std::move(f));
  }
  for (const auto& file : files) {
    const std::filesystem::path path = out / file.name;
    // The error is not looked at here: a folder that could not be made shows up below as a failed
    // stream.
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    std::ofstream stream(path, std::ios::binary | std::ios::trunc);
    stream.write(reinterpret_cast<const char*>(file.bytes.data()),
                 static_cast<std::streamsize>(file.bytes.size()));
    if (!stream) {
      std::fprintf(stderr, "nubika-assets: cannot write %s\n", path.c_str());
      return 1;
    }
    std::printf("%s %zu\n", path.c_str(), file.bytes.size());
  }
  return 0;
}
