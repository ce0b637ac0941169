#pragma once

#include <string>

#include <QString>

class QWidget;

namespace kelvane {

// The skinning component: a skin file is a Qt style sheet.
class SkinFramework {
 public:
  // Apply-options flag: skin the controls of a window as well as the window itself.
  static constexpr unsigned kApplyToControls = 1;

  // Reads the skin file; the second argument names a section of a multi-skin file, unused
  // by style sheets. Throws Failure when the file cannot be read.
  void LoadSkinFromFile(const std::string& path, const QString& section);
  unsigned applyOptions() const { return applyOptions_; }
  void setApplyOptions(unsigned options) { applyOptions_ = options; }
  // Message boxes and input boxes follow the skin.
  void setSkinDialogs(bool on) { skinDialogs_ = on; }
  // The hover hints follow the skin.
  void setSkinToolTips(bool on) { skinToolTips_ = on; }
  void ApplyWindow(QWidget* window);

  bool loaded() const { return loaded_; }

 private:
  QString styleSheet_;
  bool loaded_ = false;
  unsigned applyOptions_ = 0;
  bool skinDialogs_ = false;
  bool skinToolTips_ = false;
};

// The short form of a product name: cut before the last space, repeated while longer than
// 40 characters. A name without a space has no word to drop and stays whole: "Kelvane"
// is its own title.
QString ApplicationTitleFor(const QString& productName);

}  // namespace kelvane
