// Writes a folder tree for the walk benchmark: FOLDERS folders (a root, 50 under it, the
// rest spread below those) holding FILES files in all, empty, with a mix of extensions.
// Usage: kelvane-gentree DIR [FOLDERS [FILES]]
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: kelvane-gentree DIR [FOLDERS [FILES]]\n");
    return 2;
  }
  namespace fs = std::filesystem;
  const fs::path root = argv[1];
  const long folderCount = argc > 2 ? std::atol(argv[2]) : 5000;
  const long fileCount = argc > 3 ? std::atol(argv[3]) : 100000;
  constexpr long kTop = 50;
  const char* extensions[] = {".txt", ".txt", ".txt", ".doc", ".log"};

  std::vector<fs::path> folders{root};
  fs::create_directories(root);
  for (long i = 1; i < folderCount; ++i) {
    const fs::path folder = i <= kTop ? root / ("section-" + std::to_string(i))
                                      : folders[static_cast<std::size_t>(1 + (i % kTop))] /
                                            ("part-" + std::to_string(i));
    fs::create_directory(folder);
    folders.push_back(folder);
  }
  for (long i = 0; i < fileCount; ++i) {
    const fs::path& folder = folders[static_cast<std::size_t>(i % folderCount)];
    std::ofstream(folder / ("file-" + std::to_string(i) + extensions[i % 5]));
  }
  std::printf("%ld folders, %ld files under %s\n", folderCount, fileCount, root.c_str());
  return 0;
}
