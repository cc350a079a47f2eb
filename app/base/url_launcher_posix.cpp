#include "base/url_launcher.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

namespace {

// The browser's command: the first entry of $BROWSER (a colon-separated list of commands) that
// can be found, else xdg-open; empty when there is none.
QStringList browserCommand() {
  const QString browsers = qEnvironmentVariable("BROWSER");
  for (const QString& entry : browsers.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
    QStringList words = QProcess::splitCommand(entry);
    if (words.isEmpty()) continue;
    const QString program = words.first();
    const bool found = program.contains(QLatin1Char('/')) ? QFileInfo(program).isExecutable()
                                                          : !QStandardPaths::findExecutable(program).isEmpty();
    if (found) return words;
  }
  const QString xdgOpen = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
  if (!xdgOpen.isEmpty()) return {xdgOpen};
  return {};
}

}  // namespace

bool openUrlQuietly(const QUrl& url) {
  const QString scheme = url.scheme().toLower();
  if (!url.isValid() || (scheme != QLatin1String("https") && scheme != QLatin1String("http"))) return false;
  QStringList command = browserCommand();
  if (command.isEmpty()) return false;
  QProcess process;
  process.setProgram(command.takeFirst());
  // "%s" in a $BROWSER entry stands for the address; else it comes last.
  const QString address = QString::fromUtf8(url.toEncoded());
  bool placed = false;
  for (QString& word : command) {
    if (!word.contains(QLatin1String("%s"))) continue;
    word.replace(QLatin1String("%s"), address);
    placed = true;
  }
  if (!placed) command.append(address);
  process.setArguments(command);
  process.setStandardInputFile(QProcess::nullDevice());
  process.setStandardOutputFile(QProcess::nullDevice());
  process.setStandardErrorFile(QProcess::nullDevice());
  return process.startDetached();
}
