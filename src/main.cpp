// nubika: a picture screen saver. The switches are read by startup::Main.
#include <string>
#include <vector>

#include "startup/main.h"

int main(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i)
    args.emplace_back(argv[i]);
  return nubika::startup::Main(args);
}
