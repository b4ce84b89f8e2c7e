/*
 * Makes Russian the default locale and installs the toolkit's qtbase translation for it, loaded
 * from the platform's translations folder.
 */
#include "toolkit_translations.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace kvx::app {

bool LoadToolkitTranslations(QCoreApplication& app) {
  const QLocale russian(QLocale::Russian, QLocale::Russia);
  QLocale::setDefault(russian);
  auto* translator = new QTranslator(&app);
  if (!translator->load(russian, "qtbase", "_",
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    // The translator is parented to app, so it is deleted by hand only when loading fails.
    delete translator;
    return false;
  }
  return QCoreApplication::installTranslator(translator);
}

}  // namespace kvx::app
