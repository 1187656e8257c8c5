#include "devserverprocess.h"
#include "updater.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <QCoroTask>

using namespace tolvin;
using namespace tolvin::shell;

// Self-update against releases signed by Debian's minisign and served by the development server.
class TestUpdater : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void versions_data();
    void versions();
    void noNewerRelease();
    void newerReleaseReplacesTheExecutable_data();
    void newerReleaseReplacesTheExecutable();
    void refusedReleasesLeaveTheExecutableAlone_data();
    void refusedReleasesLeaveTheExecutableAlone();
    void overlappingChecksEachReport();
    void packagedInstallIsOnlyToldOf();
    void installedBySystem_data();
    void installedBySystem();
    // Stays last: it stops the server the other cases share, and Qt Test runs the slots in the
    // order they are declared.
    void unreachableServer();

private:
    bool makeKey(const QString& name);
    QByteArray sign(const QString& key, const QString& file, const QString& trustedComment);
    // Signed with the trusted comment "version:<version>" unless another comment is given.
    void publish(const QString& version, const QByteArray& artifact, const QString& key,
                 const QString& trustedComment = {});
    UpdaterConfig config(const QString& publicKeyName);
    // With `replaceable` false the updater is told that the executable is not its own to write.
    QList<UpdateStatus> check(const QString& publicKeyName, bool replaceable = true);
    [[nodiscard]] QByteArray target() const;

    // Declared first and so destroyed last, after the server that serves from a folder inside it.
    QTemporaryDir m_dir;
    QString m_releases;
    // Read by config() at each check, so a case can aim the updater at another path by changing
    // this before the check; it must put the old path back, since init() writes there too.
    QString m_target;
    DevServerProcess m_server;
    QNetworkAccessManager m_network;
};

// Folds the reports into one line, so that a single comparison covers their order, their number
// and their versions: a full update reads "checking, downloading 0.7.0, ready 0.7.0". A report
// without a version adds its status alone.
static QString statuses(const QList<UpdateStatus>& reports)
{
    QStringList parts;
    for (const UpdateStatus& r : reports)
        parts.append(r.version.isEmpty() ? r.status : r.status + QLatin1Char(' ') + r.version);
    return parts.join(QStringLiteral(", "));
}

bool TestUpdater::makeKey(const QString& name)
{
    QProcess minisign;
    // -W makes a key without a password; otherwise minisign would ask for one and the case would
    // hang until the wait runs out.
    minisign.start(QStringLiteral("minisign"), {QStringLiteral("-G"), QStringLiteral("-W"), QStringLiteral("-p"),
                                                m_dir.filePath(name + QStringLiteral(".pub")), QStringLiteral("-s"),
                                                m_dir.filePath(name + QStringLiteral(".key"))});
    // Also false when minisign is not installed, since a process that never started cannot finish.
    return minisign.waitForFinished(30000) && minisign.exitCode() == 0;
}

// Returns the whole text of the .minisig file, comments included, or nothing when minisign fails,
// which publish() checks. The trusted comment is covered by the signature, so the updater can rely
// on a version named there.
QByteArray TestUpdater::sign(const QString& key, const QString& file, const QString& trustedComment)
{
    QProcess minisign;
    minisign.start(QStringLiteral("minisign"),
                   {QStringLiteral("-S"), QStringLiteral("-s"), m_dir.filePath(key + QStringLiteral(".key")),
                    QStringLiteral("-m"), file, QStringLiteral("-x"), file + QStringLiteral(".minisig"),
                    QStringLiteral("-t"), trustedComment});
    if (!minisign.waitForFinished(30000) || minisign.exitCode() != 0)
        return {};
    QFile signature(file + QStringLiteral(".minisig"));
    signature.open(QIODevice::ReadOnly);
    return signature.readAll();
}

// Its checks end this helper only: after a failure here the calling case is marked failed but
// still runs on.
void TestUpdater::publish(const QString& version, const QByteArray& artifact, const QString& key,
                          const QString& trustedComment)
{
    const QString name = QStringLiteral("tolvin-agents-%1").arg(version);
    QFile file(QDir(m_releases).filePath(name));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(artifact);
    file.close();
    // The artifact is closed before this step, so its bytes are on disk when minisign, a separate
    // process, reads them.
    const QByteArray signature =
        sign(key, file.fileName(),
             trustedComment.isNull() ? QStringLiteral("file:%1\tversion:%2").arg(name, version) : trustedComment);
    QVERIFY(!signature.isEmpty());
    // The manifest is replaced whole, so only the latest published release is on offer, though the
    // artifacts of earlier ones stay in the folder. Its url is the bare file name, with no host.
    // The signature is the .minisig text put in base64 once more, over the base64 that text
    // already holds.
    const QJsonObject manifest{
        {QStringLiteral("version"), version},
        {QStringLiteral("notes"), QStringLiteral("Mejoras")},
        {QStringLiteral("pub_date"), QStringLiteral("2026-12-15T10:00:00Z")},
        {QStringLiteral("platforms"),
         QJsonObject{{Updater::currentPlatform(),
                      QJsonObject{{QStringLiteral("url"), name},
                                  {QStringLiteral("signature"), QString::fromLatin1(signature.toBase64())}}}}}};
    QFile latest(QDir(m_releases).filePath(QStringLiteral("latest.json")));
    QVERIFY(latest.open(QIODevice::WriteOnly | QIODevice::Truncate));
    latest.write(QJsonDocument(manifest).toJson());
}

UpdaterConfig TestUpdater::config(const QString& publicKeyName)
{
    QFile key(m_dir.filePath(publicKeyName + QStringLiteral(".pub")));
    key.open(QIODevice::ReadOnly);
    UpdaterConfig config;
    config.manifestUrl = QUrl(m_server.backendUrl().toString()
                              + QStringLiteral("/storage/v1/object/public/desktop-releases/latest.json"));
    // The whole .pub file goes in as base64, its comment line included, in the same way as the
    // signature in the manifest.
    config.publicKey = QString::fromLatin1(key.readAll().toBase64());
    // The updater learns the installed version from here; the "installed 0.6.6" written by init()
    // is only a marker that shows whether the file was touched.
    config.currentVersion = QStringLiteral("0.6.6");
    config.platform = Updater::currentPlatform();
    config.targetPath = m_target;
    return config;
}

QList<UpdateStatus> TestUpdater::check(const QString& publicKeyName, bool replaceable)
{
    UpdaterConfig settings = config(publicKeyName);
    settings.replaceable = replaceable;
    Updater updater(m_network, settings);
    QList<UpdateStatus> reports;
    // Blocks in an event loop until the run is over, so the updater and the list the callback
    // writes to outlive the task.
    QCoro::waitFor(updater.run([&reports](const UpdateStatus& s) { reports.append(s); }));
    return reports;
}

// A file that cannot be opened gives empty bytes, which match none of the contents the cases
// expect.
QByteArray TestUpdater::target() const
{
    QFile file(m_target);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// Makes two working key pairs. The updater is given the public half of "release" in each check;
// "stranger" signs well-formed signatures that this key does not match.
void TestUpdater::initTestCase()
{
    QVERIFY(makeKey(QStringLiteral("release")));
    QVERIFY(makeKey(QStringLiteral("stranger")));
    m_releases = m_dir.filePath(QStringLiteral("releases"));
    QVERIFY(QDir().mkpath(m_releases));
    QVERIFY(m_server.start(QStringLiteral("empty"), {QStringLiteral("--releases"), m_releases}));
    m_target = m_dir.filePath(QStringLiteral("bin/tolvin-agents"));
    QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("bin"))));
}

void TestUpdater::init()
{
    // Removed first, so that neither content nor permissions carry over from a case that replaced
    // it.
    QFile::remove(m_target);
    QFile file(m_target);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("installed 0.6.6");
    file.close();
    // Owner may read, write and run, group may read and run. A newly created file has no execute
    // bits, so an update that forgot to carry the mode over would show in the comparison of
    // permissions.
    QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                | QFile::ExeGroup));
}

void TestUpdater::versions_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("order");
    QTest::newRow("equal") << "0.6.6"
                           << "0.6.6" << 0;
    // As text "0.6.10" sorts before "0.6.9", because '1' comes before '9'; as numbers 10 is above
    // 9.
    QTest::newRow("numeric, not text") << "0.6.10"
                                       << "0.6.9" << 1;
    QTest::newRow("major wins") << "1.0"
                                << "0.9.9" << 1;
    QTest::newRow("missing parts are zero") << "0.7"
                                            << "0.7.0" << 0;
    QTest::newRow("older") << "0.5.99"
                           << "0.6.0" << -1;
}

void TestUpdater::versions()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, order);
    // The order is compared exactly, so the result must be -1, 0 or 1, not just any number of the
    // right sign.
    QCOMPARE(Updater::compareVersions(a, b), order);
}

void TestUpdater::noNewerRelease()
{
    // The release is properly signed, so the equal version alone is the reason for "none".
    publish(QStringLiteral("0.6.6"), "same version", QStringLiteral("release"));
    QCOMPARE(statuses(check(QStringLiteral("release"))), QStringLiteral("checking, none"));
    QCOMPARE(target(), QByteArray("installed 0.6.6"));
}

void TestUpdater::newerReleaseReplacesTheExecutable_data()
{
    QTest::addColumn<QString>("comment");
    // The null string makes publish() write its own comment, here with "version:0.7.0".
    QTest::newRow("signature names its version") << QString();
    // A signature whose comment has no version is still accepted; only a version that contradicts
    // the manifest is refused, as the rollback row below shows.
    QTest::newRow("signature names no version") << "timestamp:1797300357\tfile:tolvin-agents-0.7.0";
}

void TestUpdater::newerReleaseReplacesTheExecutable()
{
    QFETCH(QString, comment);
    // The literal is split because a hex escape takes all the hex digits that follow: "\x7fELF"
    // would read the E as part of the number.
    const QByteArray artifact = QByteArray("\x7f"
                                           "ELF new build ")
                                + QByteArray(4096, 'x');
    publish(QStringLiteral("0.7.0"), artifact, QStringLiteral("release"), comment);
    // Read before the check, since afterwards the path holds the new file.
    const QFile::Permissions mode = QFile(m_target).permissions();
    QCOMPARE(statuses(check(QStringLiteral("release"))), QStringLiteral("checking, downloading 0.7.0, ready 0.7.0"));
    QCOMPARE(target(), artifact);
    QCOMPARE(QFile(m_target).permissions(), mode);
    // Nothing staged is left beside it.
    QCOMPARE(QDir(m_dir.filePath(QStringLiteral("bin"))).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

void TestUpdater::refusedReleasesLeaveTheExecutableAlone_data()
{
    QTest::addColumn<QString>("case_");
    QTest::newRow("tampered artifact") << "tampered";
    QTest::newRow("signed with another key") << "stranger";
    QTest::newRow("manifest without this platform") << "platform";
    QTest::newRow("manifest that is not JSON") << "garbage";
    QTest::newRow("target is a folder") << "folder";
    // The manifest says 0.8.0, above the installed 0.6.6, and the key is the right one, but the
    // signed comment says 0.5.0. It stands for an old signed build put behind a new manifest.
    QTest::newRow("an older release offered as newer") << "rollback";
}

void TestUpdater::refusedReleasesLeaveTheExecutableAlone()
{
    QFETCH(QString, case_);
    publish(QStringLiteral("0.8.0"), "signed build",
            case_ == QLatin1String("stranger") ? QStringLiteral("stranger") : QStringLiteral("release"),
            case_ == QLatin1String("rollback") ? QStringLiteral("timestamp:1797300357\tversion:0.5.0") : QString());
    const QString latest = QDir(m_releases).filePath(QStringLiteral("latest.json"));
    if (case_ == QLatin1String("tampered")) {
        QFile artifact(QDir(m_releases).filePath(QStringLiteral("tolvin-agents-0.8.0")));
        QVERIFY(artifact.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Same length as "signed build", with the last letter changed, so the size cannot give it
        // away and only the signature can.
        artifact.write("signed buile");
    } else if (case_ == QLatin1String("platform")) {
        QFile file(latest);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(R"({"version":"0.8.0","platforms":{"windows-x86_64":{"url":"x","signature":"eA=="}}})");
    } else if (case_ == QLatin1String("garbage")) {
        QFile file(latest);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("<html>not found</html>");
    }
    const QString installed = m_target;
    const bool folder = case_ == QLatin1String("folder");
    if (folder) {
        // Something that cannot be replaced by a file stands where the executable goes.
        m_target = m_dir.filePath(QStringLiteral("bin/as-folder"));
        // The folder inside keeps the target from being empty, so it can be neither overwritten by
        // a file nor simply removed as an empty folder.
        QVERIFY(QDir().mkpath(m_target + QStringLiteral("/inside")));
    }

    // With these two the updater finds nothing to fetch and fails before "downloading"; in the
    // other rows the fault shows only once the download has begun.
    const bool manifestBroken = case_ == QLatin1String("platform") || case_ == QLatin1String("garbage");
    // Set before the check because it applies to messages still to come. It is a demand as well:
    // Qt Test fails the case if no such warning arrives.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("^\\[updater\\] fallo comprobando/descargando: ")));
    const QString reports = statuses(check(QStringLiteral("release")));
    // Put back before the comparisons, as a failed one returns at once and would leave the folder
    // as the target for the cases that follow.
    m_target = installed;
    QCOMPARE(reports,
             manifestBroken ? QStringLiteral("checking, error") : QStringLiteral("checking, downloading 0.8.0, error"));
    QCOMPARE(target(), QByteArray("installed 0.6.6"));
    if (folder)
        QVERIFY(QFileInfo(m_dir.filePath(QStringLiteral("bin/as-folder/inside"))).isDir());
    // Nothing staged is left behind.
    QCOMPARE(QDir(m_dir.filePath(QStringLiteral("bin"))).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

void TestUpdater::overlappingChecksEachReport()
{
    publish(QStringLiteral("0.9.0"), "build 0.9.0", QStringLiteral("release"));
    // `this->` is needed because the new variable already hides the method of the same name.
    const UpdaterConfig config = this->config(QStringLiteral("release"));
    Updater first(m_network, config);
    Updater second(m_network, config);
    QList<UpdateStatus> a;
    QList<UpdateStatus> b;
    // A QCoro task starts when it is made, so both checks are under way before either is waited
    // for, and the first wait's event loop drives the second check too. Each has its own updater
    // and list but shares the network manager and the target path.
    QCoro::Task<> one = first.run([&a](const UpdateStatus& s) { a.append(s); });
    QCoro::Task<> two = second.run([&b](const UpdateStatus& s) { b.append(s); });
    QCoro::waitFor(std::move(one));
    QCoro::waitFor(std::move(two));
    QCOMPARE(statuses(a), QStringLiteral("checking, downloading 0.9.0, ready 0.9.0"));
    QCOMPARE(statuses(b), QStringLiteral("checking, downloading 0.9.0, ready 0.9.0"));
    QCOMPARE(target(), QByteArray("build 0.9.0"));
}

// A package's executable is the system's to update: a newer release is told of with its version,
// and nothing is downloaded or written beside it.
void TestUpdater::packagedInstallIsOnlyToldOf()
{
    publish(QStringLiteral("0.7.0"),
            QByteArray("\x7f"
                       "ELF new build"),
            QStringLiteral("release"));
    // The reports stop at "system", with no "downloading", although the release is newer and
    // properly signed.
    QCOMPARE(statuses(check(QStringLiteral("release"), false)), QStringLiteral("checking, system 0.7.0"));
    QCOMPARE(target(), QByteArray("installed 0.6.6"));
    QCOMPARE(QDir(m_dir.filePath(QStringLiteral("bin"))).entryList(QDir::Files | QDir::Hidden).size(), 1);
    // With nothing newer it is up to date, as any install.
    publish(QStringLiteral("0.6.6"), "same version", QStringLiteral("release"));
    QCOMPARE(statuses(check(QStringLiteral("release"), false)), QStringLiteral("checking, none"));
}

void TestUpdater::installedBySystem_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("bySystem");
    QTest::newRow("a package's executable") << "/usr/bin/tolvin-agents" << true;
    QTest::newRow("elsewhere under /usr") << "/usr/lib/tolvin/tolvin-agents" << true;
    QTest::newRow("a per-user install") << "home/.local/bin/tolvin-agents" << false;
    // A folder that does not exist counts as the system's, so the updater is not let loose on a
    // path it cannot write to.
    QTest::newRow("a folder that is not there") << "gone/bin/tolvin-agents" << true;
}

void TestUpdater::installedBySystem()
{
    QFETCH(QString, path);
    QFETCH(bool, bySystem);
    // Absolute paths are judged as they stand and nothing is created there. Relative ones move
    // into the temporary folder, where an empty file is made, except for the "gone" row, whose
    // folder must stay missing.
    if (!path.startsWith(QLatin1Char('/'))) {
        path = m_dir.filePath(path);
        if (!path.contains(QLatin1String("gone"))) {
            QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
    }
    QCOMPARE(Updater::installedBySystem(path), bySystem);
}

void TestUpdater::unreachableServer()
{
    // A valid newer release is in place before the server stops, so the error can come only from
    // the lost connection.
    publish(QStringLiteral("1.0.0"), "build 1.0.0", QStringLiteral("release"));
    m_server.stop();
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("^\\[updater\\] fallo comprobando/descargando: ")));
    QCOMPARE(statuses(check(QStringLiteral("release"))), QStringLiteral("checking, error"));
    QCOMPARE(target(), QByteArray("installed 0.6.6"));
}

// No display is needed, but the core application this creates is: network replies and
// QCoro::waitFor depend on its event loop.
QTEST_GUILESS_MAIN(TestUpdater)
#include "tst_updater.moc"
