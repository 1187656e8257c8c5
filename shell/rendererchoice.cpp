#include "rendererchoice.h"

#include <QDir>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>
#include <QSGRendererInterface>

#include <array>

namespace tolvin::shell {

bool isSoftwareRasterizer(const QByteArray& renderer)
{
    static constexpr std::array kSoftware{"llvmpipe", "softpipe", "software rasterizer", "swr", "swiftshader"};
    const QByteArray name = renderer.toLower();
    for (const char* software : kSoftware) {
        if (name.contains(software))
            return true;
    }
    return false;
}

QByteArray chooseQuickRenderer()
{
    if (!qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        return {};
    // Without a render node there is no graphics processor to find: OpenGL could only be a
    // software rasteriser, and loading it just to ask would cost tens of megabytes.
    if (QDir(QStringLiteral("/dev/dri")).entryList({QStringLiteral("renderD*")}, QDir::System).isEmpty()) {
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        return {};
    }
    QByteArray renderer;
    {
        QOpenGLContext context;
        QOffscreenSurface surface;
        surface.setFormat(context.format());
        surface.create();
        if (context.create() && surface.isValid() && context.makeCurrent(&surface)) {
            renderer = QByteArray(reinterpret_cast<const char*>(context.functions()->glGetString(GL_RENDERER)));
            context.doneCurrent();
        }
    }
    if (renderer.isEmpty() || isSoftwareRasterizer(renderer))
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    return renderer;
}

} // namespace tolvin::shell
