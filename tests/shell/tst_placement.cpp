/*
 * Feeds decidePlacement a saved outer rectangle, the attached monitors and the current monitor,
 * and compares the rectangle it answers. An empty answer means that the window stays where it is.
 * A saved rectangle is kept when its centre lies on a listed monitor; otherwise the window gets
 * 85% of the current monitor, within a minimum and a maximum size, and is centred there. The
 * function works on plain values, so the rows can describe monitors that the test machine lacks.
 */
#include "placement.h"

#include <QTest>

using tolvin::shell::decidePlacement;
using tolvin::shell::PlacementInput;

using OptionalRect = std::optional<QRect>;
// The optional rectangle must be a known metatype before it can serve as a column of test data.
Q_DECLARE_METATYPE(OptionalRect)

class TestPlacement : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void decides_data();
    void decides();
};

void TestPlacement::decides_data()
{
    QTest::addColumn<OptionalRect>("savedOuter");
    QTest::addColumn<QList<QRect>>("monitors");
    QTest::addColumn<OptionalRect>("current");
    QTest::addColumn<OptionalRect>("expected");

    const QRect laptop(0, 0, 1440, 900);
    const QRect wide(0, 0, 2560, 1440);
    const QRect small(0, 0, 800, 600);
    const QRect left(-1920, 0, 1920, 1080);

    // 85% of 1440x900 is 1224x765. The margins left over are 216 and 135; halved they give 108 and
    // 67, the odd pixel being dropped.
    QTest::newRow("first start, 1440x900: 85% centred")
        << OptionalRect{} << QList<QRect>{laptop} << OptionalRect{laptop} << OptionalRect{QRect(108, 67, 1224, 765)};
    // 85% would be 2176x1224, so both sides are cut to 1680x1050, and centring uses the cut size:
    // (2560 - 1680) / 2 = 440.
    QTest::newRow("first start, 2560x1440: both caps")
        << OptionalRect{} << QList<QRect>{wide} << OptionalRect{wide} << OptionalRect{QRect(440, 195, 1680, 1050)};
    // 85% would be 680x510, so both sides are raised to 760x520, which still fits this monitor.
    QTest::newRow("first start, 800x600: never below the minimum")
        << OptionalRect{} << QList<QRect>{small} << OptionalRect{small} << OptionalRect{QRect(20, 40, 760, 520)};
    // 1366 * 0.85 = 1161.1 goes down to 1161 and 768 * 0.85 = 652.8 goes up to 653; cutting off
    // the fraction would give 652.
    QTest::newRow("85% rounds to the nearest pixel")
        << OptionalRect{} << QList<QRect>{QRect(0, 0, 1366, 768)} << OptionalRect{QRect(0, 0, 1366, 768)}
        << OptionalRect{QRect(102, 57, 1161, 653)};
    QTest::newRow("saved centre on an attached monitor: unchanged")
        << OptionalRect{QRect(100, 50, 900, 600)} << QList<QRect>{laptop} << OptionalRect{laptop} << OptionalRect{};
    // The centre is (1900, 400), outside the laptop but within the second monitor's columns 1440
    // to 3359. The current monitor plays no part once a match is found.
    QTest::newRow("saved centre on the second monitor: unchanged")
        << OptionalRect{QRect(1500, 100, 800, 600)} << QList<QRect>{laptop, QRect(1440, 0, 1920, 1080)}
        << OptionalRect{laptop} << OptionalRect{};
    QTest::newRow("saved centre on no monitor: resize and centre")
        << OptionalRect{QRect(3000, 100, 900, 600)} << QList<QRect>{laptop} << OptionalRect{laptop}
        << OptionalRect{QRect(108, 67, 1224, 765)};
    QTest::newRow("saved, no monitor list: resize and centre")
        << OptionalRect{QRect(100, 50, 900, 600)} << QList<QRect>{} << OptionalRect{laptop}
        << OptionalRect{QRect(108, 67, 1224, 765)};
    // The centre is at x = 1000 + 440 = 1440, while the laptop's last column is 1439, so the right
    // edge is exclusive.
    QTest::newRow("centre exactly on the right edge belongs to no monitor")
        << OptionalRect{QRect(1000, 100, 880, 600)} << QList<QRect>{laptop} << OptionalRect{laptop}
        << OptionalRect{QRect(108, 67, 1224, 765)};
    QTest::newRow("saved centre on a monitor at negative coordinates: unchanged")
        << OptionalRect{QRect(-1500, 200, 900, 600)} << QList<QRect>{left, QRect(0, 0, 1920, 1080)}
        << OptionalRect{QRect(0, 0, 1920, 1080)} << OptionalRect{};
    QTest::newRow("negative centre halves round toward zero")
        // the centre, -1921 + 3/2 = -1920, is the left monitor's first column
        << OptionalRect{QRect(-1921, 0, 3, 3)} << QList<QRect>{left} << OptionalRect{left} << OptionalRect{};
    // Centring adds the monitor's own origin: -1920 + (1920 - 1632) / 2 = -1776.
    QTest::newRow("first start on a monitor at negative coordinates")
        << OptionalRect{} << QList<QRect>{left} << OptionalRect{left} << OptionalRect{QRect(-1776, 81, 1632, 918)};
    // Without a current monitor there is nothing to measure against, so the answer is empty.
    QTest::newRow("window on no monitor: keeps what it has")
        << OptionalRect{} << QList<QRect>{} << OptionalRect{} << OptionalRect{};
}

void TestPlacement::decides()
{
    QFETCH(OptionalRect, savedOuter);
    QFETCH(QList<QRect>, monitors);
    QFETCH(OptionalRect, current);
    QFETCH(OptionalRect, expected);

    PlacementInput input;
    input.savedOuter = savedOuter;
    input.monitors = monitors;
    input.currentMonitor = current;
    QCOMPARE(decidePlacement(input), expected);
}

QTEST_APPLESS_MAIN(TestPlacement)
#include "tst_placement.moc"
