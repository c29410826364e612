#include "ToolkitTranslation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

bool LoadToolkitTranslation()
{
    // The program speaks Russian whatever the system's language, so the toolkit does too.
    bool loaded = true;
    for (const char* catalogue : {"qtbase_ru", "qtserialport_ru"}) {
        auto* translator = new QTranslator(QCoreApplication::instance());
        if (translator->load(catalogue, QLibraryInfo::path(QLibraryInfo::TranslationsPath))
            && QCoreApplication::installTranslator(translator))
            continue;
        delete translator;
        loaded = false;
    }
    return loaded;
}
