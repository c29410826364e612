/*
 * Looks up bundled pictures and icons by lower-cased base name and registers the bundled font.
 * Picture and Icon go through Index, which scans a resource folder at its first use and keeps the
 * result. Both Index and FontFamily call EnsureResources first, because resources in a static
 * library are not found until they are initialised.
 */
#include "Resources.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHash>

// The resources live in a static library: register them before the first look-up.
static void EnsureResources()
{
    static const bool done = [] {
        // The macro declares a function of the global namespace, so this helper has to stay
        // outside the namespaces below.
        Q_INIT_RESOURCE(resources);
        return true;
    }();
    Q_UNUSED(done);
}

namespace {

// Resource paths by lower-case base name, for the folders that hold named artwork.
const QHash<QString, QString>& Index(const QString& folder)
{
    EnsureResources();
    static QHash<QString, QHash<QString, QString>> indexes;
    auto it = indexes.find(folder);
    if (it == indexes.end()) {
        QHash<QString, QString> index;
        for (QDirIterator files(":/" + folder); files.hasNext();) {
            const QString path = files.next();
            // Files with the same base name share a key, whatever their case or extension, and the
            // last one scanned wins.
            index.insert(QFileInfo(path).completeBaseName().toLower(), path);
        }
        it = indexes.insert(folder, index);
    }
    return *it;
}

}

namespace Resources {

QImage Picture(const QString& name)
{
    const QString path = Index("pictures").value(name.toLower());
    return path.isEmpty() ? QImage() : QImage(path);
}

QIcon Icon(const QString& name)
{
    const QString path = Index("icons").value(name.toLower());
    return path.isEmpty() ? QIcon() : QIcon(path);
}

QString FontFamily()
{
    static const QString family = [] {
        EnsureResources();
        const int id = QFontDatabase::addApplicationFont(":/fonts/DejaVuSans.ttf");
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        return families.isEmpty() ? QStringLiteral("DejaVu Sans") : families.first();
    }();
    return family;
}

}
