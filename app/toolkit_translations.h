#pragma once
// The toolkit's own texts (the file dialog, its overwrite question, standard buttons) in Russian,
// from the translations the platform ships.

#include <QCoreApplication>

namespace kvx::app {

// Installs the Russian translations of the toolkit and makes Russian the default locale; false
// when the platform has no such translations (the toolkit's texts then stay English).
bool LoadToolkitTranslations(QCoreApplication& app);

}  // namespace kvx::app
