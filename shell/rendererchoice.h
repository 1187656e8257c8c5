#pragma once

#include <QByteArray>

namespace tolvin::shell {

// Whether an OpenGL renderer name is a rasteriser that draws on the processor (Mesa's llvmpipe or
// softpipe, the "Software Rasterizer", OpenSWR): Qt Quick's own software renderer draws the same
// window at a fraction of its cost, and only the parts that changed.
[[nodiscard]] bool isSoftwareRasterizer(const QByteArray& renderer);

// Picks Qt Quick's renderer once, before the first window: the software one where OpenGL is only a
// software rasteriser or is missing, the default one where there is a real graphics processor.
// A renderer named by the user (QT_QUICK_BACKEND) is kept. Returns the OpenGL renderer's name
// ("" when none was asked: no render node, or no OpenGL).
QByteArray chooseQuickRenderer();

} // namespace tolvin::shell
