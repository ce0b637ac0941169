#include "base/paths.h"

namespace kelvane {
namespace {

std::string CollapseDoubled(std::string_view text, char separator) {
  std::string result;
  result.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    result.push_back(text[i]);
    if (text[i] == separator && i + 1 < text.size() && text[i + 1] == separator) ++i;
  }
  return result;
}

}  // namespace

std::string FileNameOf(std::string_view path, char separator) {
  const std::size_t last = path.rfind(separator);
  if (last == std::string_view::npos) return std::string(path);
  return std::string(path.substr(last + 1));
}

std::string NormalizePath(std::string_view path, char separator) {
  if (path.empty() || path.front() != separator) return CollapseDoubled(path, separator);
  std::size_t first = path.find_first_not_of(separator);
  if (first == std::string_view::npos) first = path.size();
  const std::string lead =
      separator == '\\' ? std::string(2, separator) : std::string(1, separator);
  return lead + CollapseDoubled(path.substr(first), separator);
}

}  // namespace kelvane
