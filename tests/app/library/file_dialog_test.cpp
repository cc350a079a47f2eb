// The platform picker's fallback dialog: shown with the title and the .jar filter, it answers
// the chosen files with their paths, and nothing when cancelled or closed with its window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QTimer>

#include "library/ui/jar_file_dialog.h"
#include "library_test_support.h"

using namespace libtest;

namespace {

QFileDialog* openDialog() {
  QFileDialog* found = nullptr;
  waitUntil([&]() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible()) found = d;
    }
    return found != nullptr;
  });
  return found;
}

TEST(FileDialogJarPicker, AnswersTheChosenFilesOrNothing) {
  QTemporaryDir dir;
  writeFile(dir.path() + QStringLiteral("/a.jar"), QByteArray("a"));
  writeFile(dir.path() + QStringLiteral("/b.jar"), QByteArray("b"));
  writeFile(dir.path() + QStringLiteral("/c.txt"), QByteArray("c"));
  QWidget window;
  window.resize(800, 600);
  window.show();
  FileDialogJarPicker picker(&window);

  QFuture<QList<PickedJarFile>> chosen = picker.pickFiles(true, QString::fromUtf16(kPickJarTitle));
  QFileDialog* dialog = openDialog();
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->windowTitle(), QString::fromUtf16(kPickJarTitle));
  EXPECT_EQ(dialog->nameFilters(), QStringList{QStringLiteral("Game Java (*.jar)")});
  EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFiles);
  dialog->setDirectory(dir.path());
  spin(100);
  const QImage shot = dialog->grab().toImage();
  EXPECT_FALSE(shot.isNull());
  // Typed into the name field as a user choosing two files does.
  auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  ASSERT_TRUE(name);
  name->setText(QStringLiteral("\"a.jar\" \"b.jar\""));
  QMetaObject::invokeMethod(dialog, "accept");
  const QList<PickedJarFile> files = await(chosen);
  ASSERT_EQ(files.size(), 2);
  EXPECT_EQ(files[0].name, QStringLiteral("a.jar"));
  EXPECT_EQ(files[0].path, dir.path() + QStringLiteral("/a.jar"));
  EXPECT_EQ(files[0].record, files[0].path);

  QFuture<QList<PickedJarFile>> cancelled = picker.pickFiles(false, QStringLiteral("x"));
  dialog = openDialog();
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
  dialog->reject();
  EXPECT_TRUE(await(cancelled).isEmpty());

  auto* parent = new QWidget;
  parent->show();
  FileDialogJarPicker orphaned(parent);
  QFuture<QList<PickedJarFile>> closed = orphaned.pickFiles(true, QStringLiteral("x"));
  ASSERT_TRUE(openDialog());
  delete parent;  // the window goes away with its dialog
  EXPECT_TRUE(await(closed).isEmpty());
}

}  // namespace
