/*
 * Switches the program's texts by installing a translator that reads data linked into the
 * executable. install() takes the language from the settings and hands it to use(), which removes
 * the current translator before it tries the new one, so at most one made here is installed at a
 * time. The static pointer in installed() owns it, because QCoreApplication does not take
 * ownership.
 */
#include "app/Language.h"

#include "app/ConfigStore.h"

#include <QCoreApplication>
#include <QDebug>
#include <QStringList>
#include <QTranslator>

#include <memory>

extern const unsigned char graph3d_en_qm[];
extern const int graph3d_en_qm_size;

namespace App {

namespace {

// The program's own texts were written in several places (and may move between classes);
// those the translation knows are kept under one context, "graph3d", which serves every
// class whose own context has no entry.
class ProgramTranslator : public QTranslator
{
public:
    QString translate(const char *context, const char *sourceText, const char *disambiguation,
                      int n) const override
    {
        const QString own = QTranslator::translate(context, sourceText, disambiguation, n);
        if (!own.isEmpty())
            return own;
        // If this lookup finds nothing either, Qt falls back to the source text.
        return QTranslator::translate("graph3d", sourceText, disambiguation, n);
    }
};

std::unique_ptr<ProgramTranslator> &installed()
{
    static std::unique_ptr<ProgramTranslator> translator;
    return translator;
}

} // namespace

QStringList Language::available()
{
    return {QStringLiteral("en")};
}

bool Language::use(const QString &language)
{
    std::unique_ptr<ProgramTranslator> &current = installed();
    if (current) {
        QCoreApplication::removeTranslator(current.get());
        current.reset();
    }
    if (language.isEmpty())
        return true;
    // The previous translator is already gone here, so a refused language leaves the source texts
    // showing.
    if (language != QLatin1String("en")) {
        qDebug() << "[App::Language::use] No translation into" << language
                 << "; the texts stay as written.";
        return false;
    }
    auto translator = std::make_unique<ProgramTranslator>();
    // load() does not copy the array, which must outlive the translator; static data does.
    if (!translator->load(graph3d_en_qm, graph3d_en_qm_size)) {
        qDebug() << "[App::Language::use] The English translation could not be loaded.";
        return false;
    }
    QCoreApplication::installTranslator(translator.get());
    // Moving the owner leaves the object at the same address, so the pointer just installed stays
    // valid.
    current = std::move(translator);
    return true;
}

QString Language::install(QCoreApplication *app)
{
    Q_UNUSED(app);
    const QString language =
        ConfigStore::getInstance()->getValue(QStringLiteral("App.Language")).trimmed();
    // An empty setting makes use() succeed with an empty language, so the result is "" both then
    // and on failure.
    return use(language) ? language : QString();
}

} // namespace App
