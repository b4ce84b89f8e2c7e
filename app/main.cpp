// Program start: the application, the one window, the message loop.

#include <QApplication>
#include <QScreen>
#include <QTimer>
#include <iostream>

#include "app_icon.h"
#include "command_line.h"
#include "frm_exch.h"
#include "settings.h"
#include "toolkit_translations.h"

int main(int argc, char* argv[]) {
  // Answered before Qt starts, so that they work without a display.
  if (const auto status = kvx::app::AnswerCommandLine(argc, argv, std::cout)) return *status;
  QApplication app(argc, argv);
  QApplication::setApplicationName("kvexchange");
  QGuiApplication::setDesktopFileName("kvexchange");
  QApplication::setWindowIcon(kvx::app::ProgramIcon());
  kvx::app::LoadToolkitTranslations(app);

  kvx::app::FrmExchOptions options;
  options.settingsFile =
      kvx::app::SettingsFileFor(QCoreApplication::applicationFilePath().toStdString());
  kvx::app::TFrmExch FrmExch(std::move(options));
  const QRect screen = FrmExch.screen()->availableGeometry();
  FrmExch.move(screen.center() - FrmExch.rect().center());
  FrmExch.show();

  // Pictures of the window for checking its looks: --grab <name.png> saves one per page
  // (name-0.png, name-1.png, name-2.png) and ends.
  const QStringList args = QCoreApplication::arguments();
  const qsizetype grab = args.indexOf("--grab");
  if (grab > 0 && grab + 1 < args.size()) {
    QString stem = args[grab + 1];
    if (stem.endsWith(".png", Qt::CaseInsensitive)) stem.chop(4);
    QTimer::singleShot(800, &FrmExch, [&FrmExch, stem] {
      const int shown = FrmExch.PC1->currentIndex();
      for (int page = 0; page < FrmExch.PC1->count(); ++page) {
        FrmExch.PC1->setCurrentIndex(page);
        QCoreApplication::processEvents();
        FrmExch.grab().save(QString("%1-%2.png").arg(stem).arg(page));
      }
      FrmExch.PC1->setCurrentIndex(shown);
      QCoreApplication::quit();
    });
  }
  return app.exec();
}
