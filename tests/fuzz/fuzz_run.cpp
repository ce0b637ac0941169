// The fuzzer's target run without libFuzzer, as a test of the suite: every input of the
// corpus, then inputs made from a fixed seed out of the pieces texts are made of (words, the
// marks of lists, quotes, headings and rules, hyphens, colons, CJK, line breaks of every kind,
// white space), so that a rule one path bypasses fails the suite's run, not only CI's long one.
//   engine_fuzz_run CORPUS_FOLDER INPUTS
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

std::string current;  // the input being run, shown if it aborts

void ShowInput(int) {
  std::fprintf(stderr, "engine_fuzz_run: this input fails (hex):\n");
  for (const unsigned char c : current) std::fprintf(stderr, "%02x", c);
  std::fprintf(stderr, "\n");
  std::signal(SIGABRT, SIG_DFL);
  std::abort();
}

void Run(const std::string& input) {
  current = input;
  LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
}

std::string Made(std::mt19937& random) {
  static const std::vector<std::string> kPieces = {"word",
                                                   "Plain",
                                                   "the",
                                                   " ",
                                                   "  ",
                                                   "\t",
                                                   "-",
                                                   "- ",
                                                   "* ",
                                                   "1. ",
                                                   "a) ",
                                                   "(2) ",
                                                   "> ",
                                                   ">> ",
                                                   "# ",
                                                   "---",
                                                   "===",
                                                   ":",
                                                   "Dear",
                                                   "Sam:",
                                                   "kilo-",
                                                   "metres",
                                                   "kilometres",
                                                   "\xc2\xad",
                                                   "\xe2\x80\x90",
                                                   "\xe4\xb8\xad",
                                                   "\xe6\x96\x87",
                                                   "\r\n",
                                                   "\n",
                                                   "\r",
                                                   "\r\n\r\n",
                                                   "\n\n",
                                                   "\xff",
                                                   "\xe2\x80\xa2 ",
                                                   ".",
                                                   ","};
  std::string input;
  // The mode, the options' bits and the output buffer's size, the pieces' sizes.
  for (int k = 0; k < 3; ++k) input += static_cast<char>(random());
  const std::size_t count = static_cast<unsigned char>(input[2]) % 8 + 1;
  for (std::size_t k = 0; k < count; ++k) input += static_cast<char>(random() % 40);
  for (std::size_t n = random() % 60; n > 0; --n) input += kPieces[random() % kPieces.size()];
  return input;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: engine_fuzz_run CORPUS_FOLDER INPUTS\n");
    return 2;
  }
  std::signal(SIGABRT, ShowInput);
  std::size_t corpus = 0;
  for (const auto& entry : std::filesystem::directory_iterator(argv[1])) {
    std::ifstream in(entry.path(), std::ios::binary);
    Run(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    ++corpus;
  }
  std::mt19937 random(36);
  const long inputs = std::atol(argv[2]);
  for (long i = 0; i < inputs; ++i) Run(Made(random));
  std::printf("engine_fuzz_run: %zu inputs of the corpus and %ld made ones, all right\n", corpus,
              inputs);
  return 0;
}
