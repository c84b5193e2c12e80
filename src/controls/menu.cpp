#include "controls/menu.h"

std::string CenterText(std::string& text, int width) {
  size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) {
    text.clear();
  } else {
    size_t last = text.find_last_not_of(' ');
    text = text.substr(first, last - first + 1);
  }
  int pad = width - static_cast<int>(text.size());
  if (pad <= 0) return text;
  return std::string(pad / 2, ' ') + text + std::string(pad - pad / 2, ' ');
}
