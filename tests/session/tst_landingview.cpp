#include "landingcontroller.h"
#include "storycarousel.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

using namespace tolvin;

// The landing as it is drawn: its pictures failing do not hold the stories, the pointer on them
// does, a segment shows its story, and narrow windows leave the stories out.
class TestLandingView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void viewGoesOnWhenPicturesFail();

private:
    static constexpr int kStory = 60;
};

static QQuickItem* findItem(QQuickItem* root, const QString& name)
{
    if (root->objectName() == name)
        return root;
    for (QQuickItem* child : root->childItems()) {
        if (QQuickItem* found = findItem(child, name))
            return found;
    }
    return nullptr;
}

void TestLandingView::viewGoesOnWhenPicturesFail()
{
    // Nothing listens there: every picture fails, and each failure lets the stories go on.
    LandingController landing(QUrl(QStringLiteral("http://127.0.0.1:9/cdn")), kStory);
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQuickWindow window;
    window.resize(1000, 700);
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Tolvin.Landing\nLandingView {}",
                      QUrl(QStringLiteral("qrc:/tests/landing.qml")));
    std::unique_ptr<QObject> made(
        component.createWithInitialProperties({{QStringLiteral("landing"), QVariant::fromValue(&landing)}}));
    auto* view = qobject_cast<QQuickItem*>(made.get());
    QVERIFY2(view, qPrintable(component.errorString()));
    view->setParentItem(window.contentItem());
    view->setSize(window.size());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    StoryCarousel* carousel = landing.carousel();
    // The pointer rests on the pitch, not on the stories.
    QTest::mouseMove(&window, QPoint(window.width() - 20, window.height() - 20));
    QTRY_VERIFY(!carousel->paused());
    QTRY_COMPARE(carousel->current(), 2);

    // The pointer on the stories holds them; a click on a segment still shows its story.
    QQuickItem* stories = findItem(view, QStringLiteral("landingStories"));
    QVERIFY(stories && stories->isVisible());
    QTest::mouseMove(&window, stories->mapToScene(QPointF(stories->width() / 2, stories->height() / 2)).toPoint());
    QTRY_VERIFY(carousel->hovered());
    QSignalSpy moved(carousel, &StoryCarousel::currentChanged);
    QVERIFY(!moved.wait(kStory * 4));
    QQuickItem* segment = findItem(view, QStringLiteral("segment_4"));
    QVERIFY(segment);
    QTest::mouseClick(&window, Qt::LeftButton, {},
                      segment->mapToScene(QPointF(segment->width() / 2, segment->height() / 2)).toPoint());
    QTRY_COMPARE(carousel->current(), 4);
    QTest::mouseMove(&window, QPoint(window.width() - 20, window.height() - 20));
    QTRY_VERIFY(!carousel->hovered());
    QTRY_COMPARE(carousel->current(), 0);

    // A narrow window leaves the stories out.
    view->setWidth(700);
    QTRY_VERIFY(!stories->isVisible());
}

QTEST_MAIN(TestLandingView)
#include "tst_landingview.moc"
