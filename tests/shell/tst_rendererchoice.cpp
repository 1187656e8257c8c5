#include "rendererchoice.h"

#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTest>

using tolvin::shell::chooseQuickRenderer;
using tolvin::shell::isSoftwareRasterizer;

// Qt Quick's renderer is picked at start from what OpenGL really is: a software rasteriser gets the
// software renderer, a graphics processor the default one, and the user's own choice stands.
class TestRendererChoice : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void namesOfSoftwareRasterizers_data();
    void namesOfSoftwareRasterizers();
    void thisDisplaysRasterizerGetsTheSoftwareRenderer();
    void theUsersChoiceStands();
};

void TestRendererChoice::namesOfSoftwareRasterizers_data()
{
    QTest::addColumn<QByteArray>("renderer");
    QTest::addColumn<bool>("software");
    QTest::newRow("Mesa llvmpipe") << QByteArray("llvmpipe (LLVM 15.0.6, 256 bits)") << true;
    QTest::newRow("Mesa softpipe") << QByteArray("softpipe") << true;
    QTest::newRow("Mesa classic") << QByteArray("Software Rasterizer") << true;
    QTest::newRow("OpenSWR") << QByteArray("SWR (LLVM 11.0.1, 256 bits)") << true;
    QTest::newRow("SwiftShader") << QByteArray("Google SwiftShader") << true;
    QTest::newRow("Intel") << QByteArray("Mesa Intel(R) UHD Graphics 620 (KBL GT2)") << false;
    QTest::newRow("AMD") << QByteArray("AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0)") << false;
    QTest::newRow("NVIDIA") << QByteArray("NVIDIA GeForce RTX 3060/PCIe/SSE2") << false;
    QTest::newRow("virgl") << QByteArray("virgl (Intel UHD Graphics)") << false;
}

void TestRendererChoice::namesOfSoftwareRasterizers()
{
    QFETCH(QByteArray, renderer);
    QFETCH(bool, software);
    QCOMPARE(isSoftwareRasterizer(renderer), software);
}

// The test display has Mesa's llvmpipe only (no graphics processor runs here). Qt reads its
// renderer settings once, so this case comes first.
void TestRendererChoice::thisDisplaysRasterizerGetsTheSoftwareRenderer()
{
    qunsetenv("QT_QUICK_BACKEND");
    const QByteArray renderer = chooseQuickRenderer();
    QVERIFY2(renderer.isEmpty() || isSoftwareRasterizer(renderer), renderer.constData());
    QQuickWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.rendererInterface()->graphicsApi(), QSGRendererInterface::Software);
}

// Asked for by name, the renderer is Qt's to pick: no probe, nothing set.
void TestRendererChoice::theUsersChoiceStands()
{
    qputenv("QT_QUICK_BACKEND", "rhi");
    QVERIFY(chooseQuickRenderer().isEmpty());
}

QTEST_MAIN(TestRendererChoice)
#include "tst_rendererchoice.moc"
