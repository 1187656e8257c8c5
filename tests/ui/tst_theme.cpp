/*
 * Reads colours from the Theme of Tolvin.Ui through a small QML object and checks that the link
 * colour stands out enough from three grounds, in light and in dark. The data function builds the
 * six pairs of mode and ground; for each one the test fetches both colours by name and holds their
 * contrast ratio against 4.5.
 */
#include <QColor>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QTest>

#include <cmath>
#include <memory>

// The theme's colours against each other, in light and dark.
class TestTheme : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void linksReadOnWhatAnswersAreDrawnOn_data();
    void linksReadOnWhatAnswersAreDrawnOn();

private:
    QQmlEngine m_engine;
    // Declared after the engine, so it is destroyed first, while the engine it runs in still
    // exists.
    std::unique_ptr<QObject> m_reader;
};

// WCAG's contrast of two colours, from their relative luminance.
static double contrast(const QColor& a, const QColor& b)
{
    const auto luminance = [](const QColor& colour) {
        const auto channel = [](double value) {
            return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) + 0.0722 * channel(colour.blueF());
    };
    const double first = luminance(a) + 0.05;
    const double second = luminance(b) + 0.05;
    // Lighter over darker makes the order of the arguments irrelevant: black and white give 1.05 /
    // 0.05 = 21, equal colours give 1.
    return std::max(first, second) / std::min(first, second);
}

void TestTheme::initTestCase()
{
    m_engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&m_engine);
    component.setData(R"(import QtQuick
import Tolvin.Ui
QtObject {
    function read(dark, name) { Theme.dark = dark; return Theme[name].toString() }
})",
                      QUrl(QStringLiteral("qrc:/tests/theme.qml")));
    m_reader.reset(component.create());
    QVERIFY2(m_reader, qPrintable(component.errorString()));
}

void TestTheme::linksReadOnWhatAnswersAreDrawnOn_data()
{
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QString>("ground");
    for (const bool dark : {false, true}) {
        for (const char* ground : {"surface", "background", "sheet"})
            QTest::addRow("%s on %s", dark ? "dark" : "light", ground) << dark << QString::fromLatin1(ground);
    }
}

void TestTheme::linksReadOnWhatAnswersAreDrawnOn()
{
    QFETCH(bool, dark);
    QFETCH(QString, ground);
    const auto colour = [this, dark](const QString& name) {
        QVariant value;
        // The QML function sets the mode before each read, so no colour depends on the row that
        // ran before.
        QMetaObject::invokeMethod(m_reader.get(), "read", Q_RETURN_ARG(QVariant, value), Q_ARG(QVariant, dark),
                                  Q_ARG(QVariant, name));
        return QColor(value.toString());
    };
    const QColor link = colour(QStringLiteral("link"));
    const QColor behind = colour(ground);
    // A failed read leaves the string empty, which makes an invalid colour and stops the test
    // before a meaningless ratio.
    QVERIFY(link.isValid() && behind.isValid());
    const double ratio = contrast(link, behind);
    QVERIFY2(ratio >= 4.5, qPrintable(QStringLiteral("%1 on %2: %3").arg(link.name(), behind.name()).arg(ratio)));
}

QTEST_MAIN(TestTheme)
#include "tst_theme.moc"
