/*
 * Runs minisign::verify over one key and message with good and damaged inputs, and decodes a
 * public key kept as a base64 setting. The constants hold whole files, comment lines and line ends
 * included, since verify takes the text of the files. Each row changes one input of a valid set,
 * so a failure points at one check. Nothing here needs an event loop or a display.
 */
#include "minisign.h"

#include <QTest>

using namespace tolvin::shell;

// The published test vectors: a throw-away key, the message "hello update\n", a prehashed and a
// legacy signature of it.
static const QByteArray kPublicKey = "untrusted comment: minisign public key C21844F39CF1A4E8\n"
                                     "RWTopPGc80QYwuBloVm2nFzvMfRXAXFyIT1NfYkXtQWka3t1JRjAV41c\n";
static const QByteArray kPrehashed =
    "untrusted comment: signature from minisign secret key\n"
    "RUTopPGc80QYwq/hCSfkXqin2X0meELJ4otniZ9eLbeDNfmbDfIba8yGXyic/smHDQX1oaZp/c+T5n51P7jXx60RgormCdnK2g8=\n"
    "trusted comment: file:app.tar.gz version:1.2.3\n"
    "VfdMq/TtsWeT27l9qWspM7/1ho2TzTT4KeGRUtMsEqKW6Nop6y3/vNPY/QajbN4xpo3fGiubHYAzhWcCToXVCw==\n";
static const QByteArray kLegacy =
    "untrusted comment: signature from minisign secret key\n"
    "RWTopPGc80QYwnpoh4yFWJk0CJIjLO7TCzG3i261HHeWf3cHBeafwraBQWMz/GMrxS50fs8INeyC6efdNc6Fiml15YbCg9qTEwY=\n"
    "trusted comment: timestamp:1797300357\tfile:app.tar.gz\n"
    "+yBuAlkUc1MHsMoozFwKx/I62Dr3TZkSWb9FaIiTBqK/q+Zbsw43vQa2E0K8nqkBU/HZ5AndQkfqPc/w9P5yDQ==\n";
static const QByteArray kMessage = "hello update\n";

class TestMinisign : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void vectors_data();
    void vectors();
    void keySettingIsTheWholeFileInBase64();
};

void TestMinisign::vectors_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("signature");
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<bool>("valid");

    // QByteArray copies on write, so replace changes this copy and leaves the shared constant
    // intact for the other rows. The same holds for the two copies below.
    QByteArray otherKeyId = kPublicKey;
    otherKeyId.replace("RWTopPGc", "RWTopPGd");
    QByteArray editedComment = kPrehashed;
    // The trusted comment has a signature of its own on the last line, so editing the version must
    // fail even though the signed message is untouched.
    editedComment.replace("version:1.2.3", "version:9.9.9");
    QByteArray crlf = kPrehashed;
    // Just the signature file gets CRLF; the message keeps its bytes, because a changed line end
    // there would be a different message.
    crlf.replace("\n", "\r\n");

    QTest::newRow("prehashed") << kPublicKey << kPrehashed << kMessage << true;
    QTest::newRow("legacy") << kPublicKey << kLegacy << kMessage << true;
    QTest::newRow("CRLF line ends") << kPublicKey << crlf << kMessage << true;
    QTest::newRow("a flipped byte in the file") << kPublicKey << kPrehashed << QByteArray("hello updatE\n") << false;
    // The final newline is replaced by an exclamation mark: the length stays 13 bytes, so the
    // content alone must give it away.
    QTest::newRow("legacy, flipped byte") << kPublicKey << kLegacy << QByteArray("hello update!") << false;
    QTest::newRow("edited trusted comment") << kPublicKey << editedComment << kMessage << false;
    QTest::newRow("another key id") << otherKeyId << kPrehashed << kMessage << false;
    // Empty input has to come back as an ordinary refusal with an error text, like any other bad
    // signature.
    QTest::newRow("no signature") << kPublicKey << QByteArray() << kMessage << false;
    QTest::newRow("garbage key") << QByteArray("not a key") << kPrehashed << kMessage << false;
}

void TestMinisign::vectors()
{
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, signature);
    QFETCH(QByteArray, message);
    QFETCH(bool, valid);
    QString error;
    QCOMPARE(minisign::verify(key, signature, message, &error), valid);
    // The error text is empty exactly when the signature is valid, so a caller can rely on having
    // a reason for each refusal.
    QCOMPARE(error.isEmpty(), valid);
}

void TestMinisign::keySettingIsTheWholeFileInBase64()
{
    const QString setting = QStringLiteral(
        "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgQzIxODQ0RjM5Q0YxQTRFOApSV1RvcFBHYzgwUVl3dUJsb1ZtMm5GenZNZ"
        "lJYQVhGeUlUMU5mWWtYdFFXa2EzdDFKUmpBVjQxYwo=");
    // The file has 113 bytes, 56 for the comment line and 57 for the key line, newlines included.
    // Base64 turns 113 bytes into 38 groups of four, 152 characters with one pad.
    QCOMPARE(setting.size(), 152);
    QCOMPARE(minisign::decodeFileSetting(setting), kPublicKey);
}

QTEST_APPLESS_MAIN(TestMinisign)
#include "tst_minisign.moc"
