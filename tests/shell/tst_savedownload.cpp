/*
 * Saves downloads through NativeCommands into temporary folders and checks the returned path, the
 * bytes on disk and the errors raised. The name cases first fill the folder with files, folders or
 * links, then save one or more names and compare where each ended up. A taken name gets a number
 * before its extension, so what was there stays as it was. The other cases cover binary content, a
 * folder that has to be created, and folders that cannot be.
 */
#include "bridgeerror.h"
#include "nativecommands.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using tolvin::shell::NativeCommands;

class TestSaveDownload : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void names_data();
    void names();
    void bytesAreWrittenAsGiven();
    void missingFolderIsCreated();
    void unwritableFolderRaises();
};

void TestSaveDownload::names_data()
{
    // Entries already in the folder; a trailing '/' makes a folder, "name->target" a symbolic link.
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<QStringList>("saves");    // names saved one after another
    QTest::addColumn<QStringList>("expected"); // the names they end up with

    // The first save takes the plain name and the numbering starts at 2, counting files made by
    // earlier saves like any others.
    QTest::newRow("same name three times") << QStringList{} << QStringList{"informe.pdf", "informe.pdf", "informe.pdf"}
                                           << QStringList{"informe.pdf", "informe (2).pdf", "informe (3).pdf"};
    // The slash, the colon and the backslash each become a hyphen, which leaves one plain file
    // name.
    QTest::newRow("separators cleaned") << QStringList{} << QStringList{"a/b:c\\d.xlsx"} << QStringList{"a-b-c-d.xlsx"};
    QTest::newRow("no extension") << QStringList{"listado"} << QStringList{"listado"} << QStringList{"listado (2)"};
    // The split is at the last dot even when it is the first character: the stem is empty, so the
    // number stands in front of ".env".
    QTest::newRow("only an extension") << QStringList{".env"} << QStringList{".env"} << QStringList{" (2).env"};
    QTest::newRow("last dot splits") << QStringList{"datos.tar.gz"} << QStringList{"datos.tar.gz"}
                                     << QStringList{"datos.tar (2).gz"};
    QTest::newRow("a folder of the same name")
        << QStringList{"fotos.zip/"} << QStringList{"fotos.zip"} << QStringList{"fotos (2).zip"};
    // Numbers 2 and 3 are taken, so the count goes on to 4.
    QTest::newRow("gaps are not filled") << QStringList{"a.txt", "a (2).txt", "a (3).txt"} << QStringList{"a.txt"}
                                         << QStringList{"a (4).txt"};
    // Text such as %2 is a placeholder to QString::arg, so a name must not be used as a pattern
    // into which the number is then filled.
    QTest::newRow("placeholders in the name stay")
        << QStringList{"50%2 descuento.csv"} << QStringList{"50%2 descuento.csv"}
        << QStringList{"50%2 descuento (2).csv"};
    // A plain existence check follows links and reports a dangling one as absent. The link's own
    // name must count as taken, or the save would go through it to the target.
    QTest::newRow("a dangling link of the same name")
        << QStringList{"recibo.pdf->nowhere/recibo.pdf"} << QStringList{"recibo.pdf"} << QStringList{"recibo (2).pdf"};
    // With the slashes replaced, the dots are ordinary characters in a name and no longer lead out
    // of the folder.
    QTest::newRow("parent folder names stay inside")
        << QStringList{} << QStringList{"../../etc/passwd"} << QStringList{"..-..-etc-passwd"};
}

void TestSaveDownload::names()
{
    QFETCH(QStringList, existing);
    QFETCH(QStringList, saves);
    QFETCH(QStringList, expected);

    QTemporaryDir dir;
    for (const QString& entry : existing) {
        if (entry.endsWith(QLatin1Char('/'))) {
            QVERIFY(QDir(dir.path()).mkdir(entry.chopped(1)));
        } else if (const qsizetype arrow = entry.indexOf(QStringLiteral("->")); arrow > 0) {
            // "recibo.pdf->nowhere/recibo.pdf" has its arrow at index 10: the left 10 characters
            // name the link and the text from 12 on is its target. The target is relative and its
            // folder is not created, so the link dangles.
            QVERIFY(QFile::link(entry.mid(arrow + 2), dir.filePath(entry.left(arrow))));
        } else {
            QFile file(dir.filePath(entry));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("old");
        }
    }
    NativeCommands commands(dir.path());
    for (qsizetype i = 0; i < saves.size(); ++i) {
        // The content carries the index, "new 0", "new 1" and so on, so reading back shows that
        // the path belongs to this save and not to an earlier one.
        const QString path = commands.saveDownload(saves[i], QByteArray("new ") + QByteArray::number(i));
        QCOMPARE(path, QDir(dir.path()).absoluteFilePath(expected[i]));
        QFile written(path);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(written.readAll(), QByteArray("new ") + QByteArray::number(i));
    }
    // Nothing that was there before changed.
    for (const QString& entry : existing) {
        // Folders and dangling links have no content to read; the plain files were filled with
        // "old" above.
        if (entry.endsWith(QLatin1Char('/')) || entry.contains(QStringLiteral("->")))
            continue;
        QFile file(dir.filePath(entry));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("old"));
    }
}

void TestSaveDownload::bytesAreWrittenAsGiven()
{
    QTemporaryDir dir;
    QByteArray bytes;
    // 16384 bytes, with each value from 0 to 255 occurring 64 times. Zero bytes and line ends are
    // among them, so stopping at a zero or translating line ends would show.
    for (int i = 0; i < 256 * 64; ++i)
        bytes.append(char(i % 256));
    const QString path = NativeCommands(dir.path()).saveDownload(QStringLiteral("listado.xlsx"), bytes);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), bytes);
}

void TestSaveDownload::missingFolderIsCreated()
{
    QTemporaryDir dir;
    // Neither home nor Descargas exists, so both levels have to be made.
    const QString folder = dir.filePath(QStringLiteral("home/Descargas"));
    // The usual mask: the folder gets what any new folder of the user's would.
    const mode_t mask = ::umask(022);
    const QString path = NativeCommands(folder).saveDownload(QStringLiteral("a.txt"), "x");
    ::umask(mask);
    QCOMPARE(path, QDir(folder).absoluteFilePath(QStringLiteral("a.txt")));
    // With the mask 022 a new folder gets 0777 less 022, which is 0755: the owner may do
    // everything, group and others may read and enter.
    const QFileDevice::Permissions wanted = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                            | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                            | QFileDevice::ExeOther;
    // Qt's User flags tell what the current user may do, apart from the owner, group and other
    // bits, so they are removed before comparing.
    QCOMPARE(QFileInfo(folder).permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser),
             wanted);
}

void TestSaveDownload::unwritableFolderRaises()
{
    QTemporaryDir dir;
    QFile plain(dir.filePath(QStringLiteral("plain")));
    // Opening for writing creates a regular file. No folder can be made below a file, whoever runs
    // the test, whereas permission bits would not stop root.
    QVERIFY(plain.open(QIODevice::WriteOnly));
    NativeCommands under(dir.filePath(QStringLiteral("plain/Descargas")));
    QVERIFY_THROWS_EXCEPTION(tolvin::BridgeError, under.saveDownload(QStringLiteral("a.txt"), "x"));
    // The braces matter: with parentheses this line would declare a function. An empty folder name
    // must raise too, not fall back to some other place.
    NativeCommands none{QString()};
    QVERIFY_THROWS_EXCEPTION(tolvin::BridgeError, none.saveDownload(QStringLiteral("a.txt"), "x"));
}

QTEST_GUILESS_MAIN(TestSaveDownload)
#include "tst_savedownload.moc"
