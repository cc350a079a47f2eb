// The runner's error dialog: the message's title and detail, the one "Đóng" button, no Qt
// message box and no English text.
#include <gtest/gtest.h>

#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <memory>

#include "error_dialog.h"

namespace {

TEST(ErrorDialog, ShowsTheTitleTheDetailAndOneCloseButton) {
  struct Row {
    QString message;
    QString title;
    QString detail;
  };
  // The first message has ": " twice, once after the title and once inside the path, so the split
  // has to fall at the first one: the title ends there and the detail keeps "/tmp/a: b.jar" whole.
  // The second message has no ": " and must come back as a title alone.
  const Row rows[] = {
      {QStringLiteral("File Không Phải Game Java (.jar): /tmp/a: b.jar"), QStringLiteral("File Không Phải Game Java (.jar)"),
       QStringLiteral("/tmp/a: b.jar")},
      {QStringLiteral("Không Có Màn Hình"), QStringLiteral("Không Có Màn Hình"), QString()},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.message.toStdString());
    std::unique_ptr<QDialog> dialog(MakeErrorDialog(row.message));
    EXPECT_EQ(dialog->objectName(), QLatin1String(kErrorDialogName));
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Kavrilo"));
    EXPECT_EQ(qobject_cast<QMessageBox*>(dialog.get()), nullptr);
    ASSERT_NE(dialog->findChild<QLabel*>(QStringLiteral("errorTitle")), nullptr);
    EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("errorTitle"))->text(), row.title);
    // A dialog without this label and one with an empty label both count as having no detail.
    QLabel* detail = dialog->findChild<QLabel*>(QStringLiteral("errorDetail"));
    EXPECT_EQ(detail ? detail->text() : QString(), row.detail);
    const QList<QPushButton*> buttons = dialog->findChildren<QPushButton*>();
    // A fatal check, because first() below needs a button to be there.
    ASSERT_EQ(buttons.size(), 1);
    EXPECT_EQ(buttons.first()->text(), QStringLiteral("Đóng"));
    // The button ends the dialog.
    dialog->open();
    buttons.first()->click();
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
  }
}

}  // namespace
