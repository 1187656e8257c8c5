#include "spreadsheetexport.h"
#include "logging.h"

#include "textfold.h"

#include <QCoreApplication>
#include <QLibrary>
#include <QRegularExpression>

namespace tolvin::spreadsheet {

QString slug(const QString& text)
{
    static const QRegularExpression others(QStringLiteral("[^a-z0-9]+"));
    QString out = foldForSearch(text);
    out.replace(others, QStringLiteral("-"));
    while (out.startsWith(QLatin1Char('-')))
        out.remove(0, 1);
    while (out.endsWith(QLatin1Char('-')))
        out.chop(1);
    return out;
}

QString workbookFileName(const QVariantMap& listing)
{
    const QString given = listing.value(QStringLiteral("filename")).toString().trimmed();
    if (!given.isEmpty())
        return given + QStringLiteral(".xlsx");
    const QString name = slug(listing.value(QStringLiteral("title")).toString());
    return (name.isEmpty() ? QStringLiteral("export") : name) + QStringLiteral(".xlsx");
}

QString imageFileName(const QVariantMap& image)
{
    QString source;
    for (const char* key : {"caption", "alt"}) {
        const QString text = image.value(QLatin1String(key)).toString();
        if (!text.trimmed().isEmpty()) {
            source = text;
            break;
        }
    }
    const QString name = slug(source.isEmpty() ? QStringLiteral("cartel") : source).left(60);
    return QStringLiteral("tolvin-") + (name.isEmpty() ? QStringLiteral("cartel") : name) + QStringLiteral(".png");
}

Result buildWorkbook(const QVariantMap& listing)
{
    using Write = void (*)(const QVariantMap&, Result&);
    static QLibrary module;
    static Write write = nullptr;
    if (!write) {
        // Beside the program, where it is installed, or where the build left it.
        const QString program = QCoreApplication::applicationDirPath();
        for (const QString& dir : {program, program + QStringLiteral("/../" TOLVIN_MODULE_INSTALL_DIR),
                                   QStringLiteral(TOLVIN_MODULE_BUILD_DIR)}) {
            module.setFileName(dir + QStringLiteral("/tolvin-workbook"));
            if (module.load())
                break;
        }
        write = module.isLoaded() ? reinterpret_cast<Write>(module.resolve("tolvin_write_workbook")) : nullptr;
        if (!write) {
            qCWarning(lcContent).noquote() << "[excel] no se pudo cargar el generador:" << module.errorString();
            return {{}, QStringLiteral("falta el generador de Excel")};
        }
    }
    Result result;
    write(listing, result);
    return result;
}

} // namespace tolvin::spreadsheet
