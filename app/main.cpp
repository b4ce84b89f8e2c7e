// Program start: the application, the one window, the message loop.

#include <QApplication>
#include <QScreen>
#include <QTimer>

#include "app_icon.h"
#include "common/delay.h"
#include "frm_exch.h"
#include "settings.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("kvexchange");
  QApplication::setWindowIcon(kvx::app::ProgramIcon());
  kvx::SetDelayPump([] { QCoreApplication::processEvents(); });

  kvx::app::FrmExchOptions options;
  options.settingsFile =
      kvx::app::SettingsFileOf(QCoreApplication::applicationFilePath().toStdString());
  kvx::app::TFrmExch FrmExch(std::move(options));
  const QRect screen = FrmExch.screen()->availableGeometry();
  FrmExch.move(screen.center() - FrmExch.rect().center());
  FrmExch.show();

  // A picture of the window for checking its looks: --grab <file.png> saves it and ends.
  const QStringList args = QCoreApplication::arguments();
  const qsizetype grab = args.indexOf("--grab");
  if (grab > 0 && grab + 1 < args.size()) {
    const QString file = args[grab + 1];
    QTimer::singleShot(800, &FrmExch, [&FrmExch, file] {
      FrmExch.grab().save(file);
      QCoreApplication::quit();
    });
  }
  return app.exec();
}
