/*
 * Runs the landing's story carousel, content models and controller without a window, with
 * intervals of tens to hundreds of milliseconds so that real timers run out quickly. Spies on the
 * change signals turn the passing of time into something to assert: a wait that succeeds proves a
 * move, and a wait that runs out proves that everything held still. The carousel cases report
 * pictures as ready by hand, the content case reads the models through their roles, and the last
 * case checks that showing and hiding the controller governs both stories and testimonials.
 */
#include "landingcontroller.h"
#include "storycarousel.h"
#include "storymodel.h"
#include "testimonialmodel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>

using namespace tolvin;

// The landing's stories move on by themselves only while someone can watch them, never past a
// picture that is still loading, and a click always shows a story.
class TestLanding : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void advancesToReadyStories();
    void waitsForThePictureThenRetries();
    void reducedMotionNeverAdvances();
    void hoverPausesAndKeepsTheTimeLeft();
    void clickShowsAndStartsTheWaitAgain();
    void stoppedWhileHidden();
    void content();
    void testimonialsRotate();

private:
    // Both are milliseconds. Waits are written as multiples of them, so kStory * 4 watches for 240
    // ms, four whole stories in which a wrong move would show.
    static constexpr int kStory = 60;
    static constexpr int kRetry = 20;
};

void TestLanding::advancesToReadyStories()
{
    StoryCarousel carousel(3, kStory, kRetry);
    for (int i = 0; i < 3; ++i)
        carousel.markReady(i);
    QSignalSpy moved(&carousel, &StoryCarousel::currentChanged);
    carousel.start();
    QVERIFY(moved.wait());
    QCOMPARE(carousel.current(), 1);
    // The first wait saw 0 to 1; these two see 1 to 2 and 2 back to 0.
    QVERIFY(moved.wait());
    QVERIFY(moved.wait());
    // After the last comes the first.
    QCOMPARE(carousel.current(), 0);
}

void TestLanding::waitsForThePictureThenRetries()
{
    StoryCarousel carousel(3, kStory, kRetry);
    carousel.markReady(0);
    QSignalSpy moved(&carousel, &StoryCarousel::currentChanged);
    carousel.start();
    // The next picture is not there: the story stays, asking again every little while.
    QVERIFY(!moved.wait(kStory * 4));
    QCOMPARE(carousel.current(), 0);
    // An overdue story stays at full progress while the retries go on.
    QCOMPARE(carousel.progress(), 1.0);
    // A picture that failed counts as ready as well.
    carousel.markReady(1);
    // Retries are 20 ms apart, so 200 ms leaves room for several of them on a slow machine.
    QVERIFY(moved.wait(kRetry * 10));
    QCOMPARE(carousel.current(), 1);
    QVERIFY(carousel.progress() < 1.0);
}

void TestLanding::reducedMotionNeverAdvances()
{
    StoryCarousel carousel(3, kStory, kRetry);
    for (int i = 0; i < 3; ++i)
        carousel.markReady(i);
    // Set before the start, so start() itself has to leave the carousel paused.
    carousel.setReducedMotion(true);
    carousel.start();
    QVERIFY(carousel.paused());
    QSignalSpy moved(&carousel, &StoryCarousel::currentChanged);
    QVERIFY(!moved.wait(kStory * 5));
    QCOMPARE(carousel.progress(), 0.0);
    carousel.show(2);
    QCOMPARE(carousel.current(), 2);
    // wait() counts just the signals that arrive during the call, so the move made by show(2) does
    // not spoil this check that no timed move follows it.
    QVERIFY(!moved.wait(kStory * 3));
    QCOMPARE(carousel.current(), 2);
}

void TestLanding::hoverPausesAndKeepsTheTimeLeft()
{
    // Long enough that the pause lands inside the story on a busy machine.
    StoryCarousel carousel(2, 400, kRetry);
    carousel.markReady(0);
    carousel.markReady(1);
    QSignalSpy moved(&carousel, &StoryCarousel::currentChanged);
    carousel.start();
    QTRY_VERIFY(carousel.progress() > 0.1);
    carousel.setHovered(true);
    QVERIFY(carousel.paused());
    const qreal held = carousel.progress();
    // Twice the whole story of 400 ms: a timer still running under the pointer would fire in here.
    QVERIFY(!moved.wait(800));
    QCOMPARE(carousel.progress(), held);
    carousel.setHovered(false);
    // More than a tenth had passed before the pause, so less than 360 ms are left to wait.
    QVERIFY(moved.wait(1000));
    QCOMPARE(carousel.current(), 1);
}

void TestLanding::clickShowsAndStartsTheWaitAgain()
{
    StoryCarousel carousel(5, 300, kRetry);
    for (int i = 0; i < 5; ++i)
        carousel.markReady(i);
    carousel.start();
    QTRY_VERIFY(carousel.progress() > 0.3);
    carousel.show(3);
    QCOMPARE(carousel.current(), 3);
    // Progress was above 0.3, at least 90 of 300 ms, so a lower value shows that the click began a
    // full wait.
    QVERIFY(carousel.progress() < 0.3);
    // Valid indexes are 0 to 4; anything outside leaves the current story alone.
    carousel.show(7);
    carousel.show(-1);
    QCOMPARE(carousel.current(), 3);
    QSignalSpy moved(&carousel, &StoryCarousel::currentChanged);
    QVERIFY(moved.wait());
    QCOMPARE(carousel.current(), 4);
}

void TestLanding::stoppedWhileHidden()
{
    StoryCarousel carousel(2, kStory, kRetry);
    // Marking story 1 is enough, since it is the one that follows story 0.
    carousel.markReady(1);
    QVERIFY(carousel.paused());
    QSignalSpy moved(&carousel, &StoryCarousel::currentChanged);
    QVERIFY(!moved.wait(kStory * 3));
    carousel.start();
    carousel.setAway(true);
    QVERIFY(!moved.wait(kStory * 3));
    carousel.setAway(false);
    QVERIFY(moved.wait());
    carousel.stop();
    QVERIFY(carousel.paused());
}

void TestLanding::content()
{
    const QUrl cdn(QStringLiteral("http://127.0.0.1:5000/cdn"));
    StoryModel stories(cdn);
    QAbstractItemModelTester storyCheck(&stories, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(stories.rowCount(), 5);
    const QUrl first = stories.index(0).data(StoryModel::ImageRole).toUrl();
    QCOMPARE(first.path(), QStringLiteral("/cdn/landing/card-finanzas.webp"));
    QCOMPARE(QUrlQuery(first).queryItemValue(QStringLiteral("width")), QStringLiteral("1200"));
    QCOMPARE(QUrlQuery(first).queryItemValue(QStringLiteral("format")), QStringLiteral("auto"));
    QCOMPARE(stories.index(0).data(StoryModel::VoiceNoteRole).toString(), QStringLiteral("0:06"));
    QCOMPARE(stories.index(1).data(StoryModel::UserMessageRole).toString(),
             QStringLiteral("¿Quién está faltando más este mes?"));
    QCOMPARE(stories.index(3).data(StoryModel::ImageYRole).toReal(), 0.35);
    // A base address that ends in a slash must not produce a double slash in the path.
    QCOMPARE(StoryModel::imageUrl(QUrl(QStringLiteral("https://img.test/")), QStringLiteral("x.webp"), 96).path(),
             QStringLiteral("/landing/x.webp"));

    TestimonialModel testimonials(cdn);
    QAbstractItemModelTester testimonialCheck(&testimonials, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(testimonials.rowCount(), 3);
    const QUrl logo = testimonials.index(2).data(TestimonialModel::LogoRole).toUrl();
    QVERIFY(logo.path().startsWith(QStringLiteral("/cdn/landing/logos/")));
    QCOMPARE(QUrlQuery(logo).queryItemValue(QStringLiteral("width")), QStringLiteral("96"));
}

void TestLanding::testimonialsRotate()
{
    LandingController landing(QUrl(QStringLiteral("http://cdn.test")), kStory, 40);
    QSignalSpy rotated(&landing, &LandingController::testimonialChanged);
    QVERIFY(!rotated.wait(120));
    landing.show();
    QCOMPARE(landing.testimonial(), 0);
    QCOMPARE(landing.carousel()->current(), 0);
    QVERIFY(!landing.carousel()->paused());
    // Polling for 1, 2 and 0 in turn covers the whole cycle of three testimonials, wrap included.
    for (const int expected : {1, 2, 0})
        QTRY_COMPARE(landing.testimonial(), expected);
    landing.hide();
    QVERIFY(landing.carousel()->paused());
    rotated.clear();
    QVERIFY(!rotated.wait(150));
}

QTEST_GUILESS_MAIN(TestLanding)
#include "tst_landing.moc"
