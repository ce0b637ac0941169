/*
 * Checks that a Qt file dialog made while a QtDialogStateKept lives leaves the user-scope
 * QtProject settings as they were, whether they start empty or already hold values. The fixture
 * points those settings at a temporary folder before each test and back at the run's folder
 * afterwards.
 */
#include <QFileDialog>
#include <QSettings>

#include <gtest/gtest.h>

#include "gui/gui_support.h"
#include "gui/qt_ports.h"
#include "support/test_support.h"

namespace kelvane {
namespace {

#ifndef _WIN32
// Qt's own settings ("QtProject") in a folder of the test's own for the test's length.
class QtProjectSettings : public ::testing::Test {
 protected:
  void SetUp() override { test::SetQtSettingsFolder(folder_.path()); }
  void TearDown() override { test::SetQtSettingsFolder(test::QtSettingsFolder()); }
  static QVariantMap All() {
    QSettings settings(QSettings::UserScope, QStringLiteral("QtProject"));
    QVariantMap all;
    for (const QString& key : settings.allKeys()) all.insert(key, settings.value(key));
    return all;
  }
  // Outlives TearDown, so the settings path has already moved away when the folder goes.
  test::TempDir folder_;
};

TEST_F(QtProjectSettings, AFileDialogLeavesNothingOfKelvanesThere) {
  { QFileDialog dialog; }
  ASSERT_FALSE(All().isEmpty()) << "Qt no longer stores a dialog's state: this test shows nothing";
  QSettings(QSettings::UserScope, QStringLiteral("QtProject")).clear();

  {
    // Declared before the dialog, so it is destroyed after it: Qt stores the state as the dialog
    // is destroyed.
    const QtDialogStateKept kept;
    QFileDialog dialog;
  }
  EXPECT_TRUE(All().isEmpty());
}

TEST_F(QtProjectSettings, WhatOtherProgramsKeptThereStaysAsItWas) {
  {
    QSettings settings(QSettings::UserScope, QStringLiteral("QtProject"));
    settings.setValue(QStringLiteral("FileDialog/lastVisited"),
                      QStringLiteral("file:///elsewhere"));
    settings.setValue(QStringLiteral("Other/key"), 7);
  }
  const QVariantMap before = All();
  {
    const QtDialogStateKept kept;
    QFileDialog dialog;
    dialog.setDirectory(QString::fromStdString(folder_.path().string()));
  }
  EXPECT_EQ(All(), before);
}
#endif

}  // namespace
}  // namespace kelvane
