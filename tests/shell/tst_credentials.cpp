/*
 * Saves, reads and deletes credentials at two levels: straight through NativeCommands, and through
 * the wrappers of NativeDesktopBridge, which turn a failing store into a warning. QCoro::waitFor
 * runs each coroutine to its end while events go on being processed. The cases in need of a
 * keyring call startKeyring() first and then share one daemon, so what a case leaves there is
 * visible to the next. The binary also starts itself a second time with an environment variable
 * set; in that process the usual cases skip and childWithoutSecretService does the work.
 */
#include "localstorage.h"
#include "nativecommands.h"
#include "nativedesktopbridge.h"
#include "testkeyring.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <QCoroTask>

using namespace tolvin;
using namespace tolvin::shell;

// The credential store through a real gnome-keyring-daemon on a bus of the test's own.
class TestCredentials : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void withoutSecretService();
    void storeRoundTrip();
    void absentAccounts();
    void itemIsFoundByServiceAndAccount();
    void wrappers();
    void childWithoutSecretService();

private:
    bool startKeyring();
    // The bridge gets plain pointers to members of this object, so it must not outlive it; the
    // cases keep it in a local variable.
    std::unique_ptr<NativeDesktopBridge> bridge();

    QTemporaryDir m_home;
    std::unique_ptr<LocalStorage> m_storage;
    NativeCommands m_commands{QString()};
    QNetworkAccessManager m_network;
    bool m_keyring = false;
};

// The presence of the variable decides, whatever its value.
static bool isChild()
{
    return qEnvironmentVariableIsSet("TOLVIN_CREDENTIALS_CHILD");
}

void TestCredentials::initTestCase()
{
    m_storage = std::make_unique<LocalStorage>(m_home.filePath(QStringLiteral("local-storage.json")));
}

// Starts the daemon on first use and remembers success alone, so after a failure the next case
// tries again.
bool TestCredentials::startKeyring()
{
    if (m_keyring)
        return true;
    m_keyring = startTestKeyring(m_home.path());
    return m_keyring;
}

std::unique_ptr<NativeDesktopBridge> TestCredentials::bridge()
{
    NativeDesktopBridge::Parts parts;
    parts.commands = &m_commands;
    parts.network = &m_network;
    return std::make_unique<NativeDesktopBridge>(*m_storage, parts);
}

// Needs a process of its own because Qt opens the session bus once per process and keeps that
// connection; changing the address in this process could come too late.
void TestCredentials::withoutSecretService()
{
    if (isChild())
        QSKIP("only in the parent");
    // The same binary, on a bus that does not exist: no Secret Service at all.
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TOLVIN_CREDENTIALS_CHILD"), QStringLiteral("1"));
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/bus"));
    child.setProcessEnvironment(env);
    // Naming the slot makes Qt Test run just that case, along with initTestCase().
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("childWithoutSecretService")});
    QVERIFY(child.waitForFinished(60000));
    const QByteArray output = child.readAllStandardOutput();
    // The child's output serves as the failure message, as its log would otherwise be lost.
    QVERIFY2(child.exitCode() == 0, output.constData());
    // Exit code 0 is not enough, since a skipped case ends with 0 too. If the variable did not
    // reach the child, it would skip and this line would be missing.
    QVERIFY(output.contains("PASS   : TestCredentials::childWithoutSecretService()"));
}

void TestCredentials::childWithoutSecretService()
{
    if (!isChild())
        QSKIP("run by withoutSecretService in a process of its own");
    // A failing save must end in a logged warning and not in an exception. Qt Test also fails the
    // case if the announced warning does not come. Reading then gives no value, and deleting
    // simply returns.
    auto native = bridge();
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("^\\[credentials\\] no pude guardar en el Keychain: .+")));
    QCoro::waitFor(native->saveCredential(QStringLiteral("ana@club.es"), QStringLiteral("secreto")));
    QCOMPARE(QCoro::waitFor(native->readCredential(QStringLiteral("ana@club.es"))), std::nullopt);
    QCoro::waitFor(native->deleteCredential(QStringLiteral("ana@club.es")));
}

// The second save for the same account replaces the first: "primera" is read back, then "segunda",
// then nothing after the delete. The second secret carries a non-ASCII letter and quotation marks,
// which have to come back unchanged.
void TestCredentials::storeRoundTrip()
{
    if (isChild())
        QSKIP("only in the parent");
    QVERIFY(startKeyring());
    const QString account = QStringLiteral("direccion@lasencinas.es");
    QCoro::waitFor(m_commands.credentialSave(account, QStringLiteral("primera")));
    QCOMPARE(QCoro::waitFor(m_commands.credentialGet(account)), std::optional<QString>(QStringLiteral("primera")));
    QCoro::waitFor(m_commands.credentialSave(account, QStringLiteral("segunda ñ \"x\"")));
    QCOMPARE(QCoro::waitFor(m_commands.credentialGet(account)),
             std::optional<QString>(QStringLiteral("segunda ñ \"x\"")));
    QCoro::waitFor(m_commands.credentialDelete(account));
    QCOMPARE(QCoro::waitFor(m_commands.credentialGet(account)), std::nullopt);
}

// An unknown account is no error: reading gives nullopt, and deleting ends without an exception,
// which waitFor would pass on to the test.
void TestCredentials::absentAccounts()
{
    if (isChild())
        QSKIP("only in the parent");
    QVERIFY(startKeyring());
    QCOMPARE(QCoro::waitFor(m_commands.credentialGet(QStringLiteral("nunca@guardado.es"))), std::nullopt);
    QCoro::waitFor(m_commands.credentialDelete(QStringLiteral("nunca@guardado.es")));
}

// Looks the item up with secret-tool, a separate program, so the attribute names "server" and
// "user" and their values are checked as other programs see them. Renaming either would leave
// credentials already saved out of reach.
void TestCredentials::itemIsFoundByServiceAndAccount()
{
    if (isChild())
        QSKIP("only in the parent");
    QVERIFY(startKeyring());
    QCoro::waitFor(
        m_commands.credentialSave(QStringLiteral("entrenadora@lasencinas.es"), QStringLiteral("clave-de-prueba")));
    QProcess lookup;
    lookup.start(QStringLiteral("secret-tool"),
                 {QStringLiteral("lookup"), QStringLiteral("server"), QStringLiteral("com.tolvin.agents"),
                  QStringLiteral("user"), QStringLiteral("entrenadora@lasencinas.es")});
    QVERIFY(lookup.waitForFinished(10000));
    // trimmed() keeps a possible line end from counting as part of the secret.
    QCOMPARE(lookup.readAllStandardOutput().trimmed(), QByteArray("clave-de-prueba"));
}

void TestCredentials::wrappers()
{
    if (isChild())
        QSKIP("only in the parent");
    QVERIFY(startKeyring());
    auto native = bridge();
    // The wrappers report trouble as warnings, so from here on a warning fails the case. It is set
    // after the keyring has started, which keeps messages from that step out of it.
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    QCoro::waitFor(native->saveCredential(QStringLiteral("ana@club.es"), QStringLiteral("secreto")));
    QCOMPARE(QCoro::waitFor(native->readCredential(QStringLiteral("ana@club.es"))),
             std::optional<QString>(QStringLiteral("secreto")));
    // An empty account is never asked for.
    QCOMPARE(QCoro::waitFor(native->readCredential(QString())), std::nullopt);
    // Deleting with an empty account must also pass without a warning.
    QCoro::waitFor(native->deleteCredential(QString()));
    QCoro::waitFor(native->deleteCredential(QStringLiteral("ana@club.es")));
    QCOMPARE(QCoro::waitFor(native->readCredential(QStringLiteral("ana@club.es"))), std::nullopt);
}

QTEST_GUILESS_MAIN(TestCredentials)
#include "tst_credentials.moc"
