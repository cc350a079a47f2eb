/*
 * Words and shows the warning about an unusable library file; the text is built apart from the
 * box, so it can be had without opening a window.
 */
#include "library/ui/library_file_notice.h"

#include <QMessageBox>

#include "kit/desktop_dialogs.h"

LibraryFileNoticeText libraryFileNoticeText(const LibraryFileTrouble& trouble) {
  // Without a set-aside name the file was left where it is, so the details name the file itself
  // and the recovered count is not looked at.
  if (!trouble.setAsideAs) {
    return {QStringLiteral("Không Đọc Được Danh Sách Game"),
            QStringLiteral("File: ") + trouble.file +
                QStringLiteral("\nFile được giữ nguyên, không bị ghi đè. Hãy kiểm tra quyền đọc của file rồi mở lại Kavrilo.")};
  }
  QString details = QStringLiteral("File hỏng đã được cất thành: ") + *trouble.setAsideAs;
  if (trouble.recovered > 0)
    details += QStringLiteral("\nĐã lấy lại ") + QString::number(trouble.recovered) +
               QStringLiteral(" game từ thư mục game; tên và cài đặt riêng của chúng trở về mặc định.");
  else
    details += QStringLiteral("\nKhông có game nào lấy lại được từ thư mục game.");
  return {QStringLiteral("Danh Sách Game Bị Hỏng"), details};
}

void showLibraryFileNotice(QWidget* context, const LibraryFileTrouble& trouble) {
  const LibraryFileNoticeText text = libraryFileNoticeText(trouble);
  installQtTranslations();
  auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Kavrilo"), text.title, QMessageBox::Ok,
                              desktopWindowOf(context), Qt::Dialog | Qt::BypassGraphicsProxyWidget);
  box->setObjectName(QStringLiteral("libraryFileNotice"));
  box->setInformativeText(text.details);
  // Nothing here keeps the box, so it deletes itself when closed instead of staying with its
  // parent window.
  box->setAttribute(Qt::WA_DeleteOnClose);
  openDesktopDialog(box, context);
}
