#pragma once

#include <QString>

class QCoreApplication;
class QTranslator;

namespace App {

// The language of the user interface, from the setting "App.Language": absent or empty keeps
// the program's own texts (the source texts in the code); "en" shows them in English. The
// translations are compiled from app/i18n/*.ts at build time and carried inside the program.
class Language
{
public:
    // Installs the translator the setting asks for into app, once, before any window is made;
    // returns the language installed ("" for the source texts). An unknown language is
    // reported on the debug output and the source texts stay.
    static QString install(QCoreApplication *app);

    // Installs the translator of language ("en") or, for "", removes the one installed;
    // returns whether the texts are now in that language. For tests and start-up.
    static bool use(const QString &language);

    // The languages the program carries, besides the source texts.
    static QStringList available();
};

} // namespace App
