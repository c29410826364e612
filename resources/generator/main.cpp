// z3-artwork: paints every picture and icon of the program with QPainter and
// writes them, with resources.qrc, into the resources folder.
//
//   z3-artwork [RESOURCES_DIR] [--preview FILE.png] [--sheet FILE.png]
//
// --preview composes the background with a caption, a step picture and the
// program's white areas; --sheet lays out every picture, icons enlarged.
//
// Run it with QT_QPA_PLATFORM=offscreen (the script ../generate does).
// Text is drawn from the bundled fonts in RESOURCES_DIR/fonts, so the output
// is the same on every machine.
#include "art.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QList>
#include <QStringList>
#include <QTextStream>
#include <cstdio>

namespace {

// The name becomes the file stem under pictures/. The text is decoded with fromUtf8 in main, so
// this source has to stay saved as UTF-8.
struct Caption { const char *name; const char *text; };

const Caption kCaptions[] = {
    {"welcomeCaption", "Добро пожаловать"},
    {"devLinkCaption", "Поиск регистратора"},
    {"webLinkCaption", "Связь с веб-службой"},
    {"newsCaption", "Новости"},
    {"authOwnerCaption", "Вход владельца"},
    {"syncListCaption", "Список пользователей"},
    {"prepMeaCaption", "Подготовка измерений"},
    {"meaLoadCaption", "Загрузка измерений"},
    {"uploadMeaCaption", "Передача измерений"},
    {"setTimeCaption", "Установка времени"},
    {"updateSoftCaption", "Обновление прошивки"},
    {"feedbackCaption", "Отзыв о работе"},
    {"goodbyeCaption", "Завершение работы"},
    {"updateCaption", "Обновление программы"},
    {"meaCommentCaption", "Комментарии к измерениям"},
    {"meaReportCaption", "Отчёт об измерениях"},
};

// An entry serves as the file stem and as the key that makeStepPicture compares, case included. A
// name without a branch there ends the run with qFatal, so add both together.
const char *const kStepPictures[] = {
    "comp", "devLink", "webLink", "locker", "list",
    "monitor", "upload", "time", "updatesoft", "feedback",
};

const char *const kMessagePictures[] = {"info", "warning", "error"};

const char *const kIcons[] = {
    "INFOICON", "ERRORICON", "STOPICON", "CANCELICON", "OKICON", "REMOVEICON",
    "ADDICON", "HEARTICON", "PROCICON", "TRANSICON", "WAWICON", "USERCARDICON",
};

// Remembers the relative path of what it saves or checks, so the resource list follows from the
// run itself instead of being kept by hand.
class Writer
{
public:
    explicit Writer(const QString &root) : m_root(root) {}

    void save(const QString &relPath, const QImage &img)
    {
        const QString path = m_root + QLatin1Char('/') + relPath;
        QDir().mkpath(QFileInfo(path).absolutePath());
        const bool jpeg = relPath.endsWith(QLatin1String(".jpg"));
        // JPEG has no alpha channel, so those pictures go out as opaque RGB32 at quality 92.
        // Anything not ending in exactly ".jpg" becomes a PNG that keeps its transparency.
        const bool ok = jpeg ? img.convertToFormat(QImage::Format_RGB32).save(path, "JPG", 92)
                             : img.convertToFormat(QImage::Format_ARGB32).save(path, "PNG");
        if (!ok)
            qFatal("cannot write %s", qPrintable(path));
        // Reached only after a successful save, because qFatal ends the process. The path stays
        // relative since rcc resolves entries against the folder of the .qrc file.
        m_files << relPath;
        std::printf("%s (%dx%d)\n", qPrintable(relPath), img.width(), img.height());
    }

    // Registers a file that the generator needs but does not produce. Nothing is copied or
    // changed; a missing file stops the run before resources.qrc is written.
    void addExisting(const QString &relPath)
    {
        if (!QFile::exists(m_root + QLatin1Char('/') + relPath))
            qFatal("missing %s", qPrintable(relPath));
        m_files << relPath;
    }

    // Lists the paths collected so far, in the order they were added and without removing
    // duplicates, so call it after the last save or addExisting.
    void writeQrc()
    {
        const QString path = m_root + QStringLiteral("/resources.qrc");
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
            qFatal("cannot write %s", qPrintable(path));
        // Declared after f, so it is destroyed first and flushes its buffer while the file is
        // still open.
        QTextStream out(&f);
        out << "<!DOCTYPE RCC>\n"
               "<!-- Written by resources/generate (generator/main.cpp). -->\n"
               "<RCC version=\"1.0\">\n"
               "  <qresource prefix=\"/\">\n";
        for (const QString &file : std::as_const(m_files))
            out << "    <file>" << file << "</file>\n";
        out << "  </qresource>\n"
               "</RCC>\n";
        std::printf("resources.qrc (%lld files)\n", static_cast<long long>(m_files.size()));
    }

private:
    QString m_root;
    QStringList m_files;
};

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    // Takes the flag and its value out of args, so that whatever remains is positional. From "res
    // --preview p.png" it returns "p.png" and leaves "res". An absent flag gives an empty string,
    // which later means "skip this output".
    auto option = [&args](const char *name) {
        QString value;
        const int i = args.indexOf(QLatin1String(name));
        if (i >= 0) {
            if (i + 1 >= args.size())
                qFatal("%s needs a file name", name);
            value = args.at(i + 1);
            args.remove(i, 2);
        }
        return value;
    };
    const QString preview = option("--preview");
    const QString sheet = option("--sheet");
    // Must follow both option calls, otherwise a leading flag would be taken for the folder.
    // Without a positional argument the compiled-in default applies.
    const QString root = QDir(args.isEmpty() ? QStringLiteral(Z3_RESOURCES_DIR) : args.first()).absolutePath();
    // Has to come before the first picture, because captions, the background and the about picture
    // measure and draw text.
    if (!art::loadFonts(root + QStringLiteral("/fonts")))
        qFatal("cannot load the fonts from %s/fonts", qPrintable(root));

    Writer w(root);
    // Captions and step pictures are cut out of this same image, so it is made first and handed to
    // both.
    const QImage background = art::makeBackground();
    w.save(QStringLiteral("pictures/bgr.jpg"), background);
    QList<QImage> captions, steps, messages, icons;
    for (const Caption &c : kCaptions) {
        const QImage img = art::makeCaption(background, QString::fromUtf8(c.text));
        captions << img;
        w.save(QStringLiteral("pictures/%1.jpg").arg(QLatin1String(c.name)), img);
    }
    for (const char *name : kStepPictures) {
        const QImage img = art::makeStepPicture(background, QLatin1String(name));
        steps << img;
        w.save(QStringLiteral("pictures/%1.jpg").arg(QLatin1String(name)), img);
    }
    const QImage about = art::makeAbout();
    w.save(QStringLiteral("pictures/about.jpg"), about);
    for (const char *name : kMessagePictures) {
        messages << art::makeMessagePicture(QLatin1String(name));
        w.save(QStringLiteral("pictures/%1.png").arg(QLatin1String(name)), messages.last());
    }
    for (const char *name : kIcons) {
        icons << art::makeIcon(QLatin1String(name));
        w.save(QStringLiteral("icons/%1.png").arg(QLatin1String(name)), icons.last());
    }
    w.addExisting(QStringLiteral("fonts/DejaVuSans.ttf"));
    w.addExisting(QStringLiteral("fonts/DejaVuSans-Bold.ttf"));
    w.addExisting(QStringLiteral("fonts/LICENSE"));
    // The preview and the sheet are saved without the Writer, so they stay out of the resource
    // list.
    w.writeQrc();

    if (!preview.isEmpty()) {
        // Composed from the files as written, JPEG artefacts included.
        auto load = [&root](const char *rel) {
            const QImage img(root + QLatin1Char('/') + QLatin1String(rel));
            if (img.isNull())
                qFatal("cannot read %s", rel);
            return img;
        };
        const QImage img = art::makePreview(load("pictures/bgr.jpg"), load("pictures/welcomeCaption.jpg"),
                                            load("pictures/comp.jpg"), load("pictures/info.png"),
                                            load("icons/INFOICON.png"));
        if (!img.save(preview))
            qFatal("cannot write %s", qPrintable(preview));
        std::printf("preview: %s\n", qPrintable(preview));
    }
    if (!sheet.isEmpty()) {
        // Unlike the preview, the sheet is laid out from the images still in memory, before any
        // JPEG loss.
        const QImage img = art::makeSheet(captions, steps, messages, icons, about);
        if (!img.save(sheet))
            qFatal("cannot write %s", qPrintable(sheet));
        std::printf("sheet: %s\n", qPrintable(sheet));
    }
    return 0;
}
