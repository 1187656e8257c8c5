/*
 * Stores window placement as JSON, one object per window label, and translates a stored state into
 * the flags, geometry and states a QWindow takes. load() checks an entry before returning it, and
 * save() merges one entry into what the file already holds. At start the caller loads, calls
 * applyWindowState() before showing the window, and sets shownStates() afterwards.
 */
#include "windowstate.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>
#include <QWindow>

namespace tolvin::shell {

// An empty path is accepted and means no storage: exists() and save() return false and load()
// returns nothing.
WindowStateFile::WindowStateFile(QString path)
    : m_path(std::move(path))
{}

QString WindowStateFile::defaultPath()
{
    // The generic location has no application name appended by Qt, so the folder is named below.
    // Without the empty test the path would start at the file system root.
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (config.isEmpty())
        return {};
    return config + QStringLiteral("/com.tolvin.agents/.window-state.json");
}

bool WindowStateFile::exists() const
{
    return !m_path.isEmpty() && QFileInfo::exists(m_path);
}

std::optional<WindowState> WindowStateFile::load(const QString& label) const
{
    QFile file(m_path);
    if (m_path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Bad JSON, a root that is not an object and an unknown label all collapse to an empty object
    // here, so the size check below rejects them together.
    const QJsonObject entry = QJsonDocument::fromJson(file.readAll()).object().value(label).toObject();
    const int width = entry.value(QStringLiteral("width")).toInt();
    const int height = entry.value(QStringLiteral("height")).toInt();
    // toInt() gives 0 for a missing, non-numeric or fractional value, so a width of 800.5 is
    // refused. The position is tested by type instead, because 0 and negative coordinates are
    // valid, for example on a monitor left of the main one.
    if (width <= 0 || height <= 0 || !entry.value(QStringLiteral("x")).isDouble()
        || !entry.value(QStringLiteral("y")).isDouble())
        return std::nullopt;

    WindowState state;
    state.geometry =
        QRect(entry.value(QStringLiteral("x")).toInt(), entry.value(QStringLiteral("y")).toInt(), width, height);
    // Flags that are absent take the same defaults as WindowState, so an entry with geometry alone
    // loads as a visible, decorated, normal window.
    state.maximized = entry.value(QStringLiteral("maximized")).toBool(false);
    state.visible = entry.value(QStringLiteral("visible")).toBool(true);
    state.decorations = entry.value(QStringLiteral("decorations")).toBool(true);
    state.fullscreen = entry.value(QStringLiteral("fullscreen")).toBool(false);
    return state;
}

bool WindowStateFile::save(const QString& label, const WindowState& state) const
{
    if (m_path.isEmpty() || !QDir().mkpath(QFileInfo(m_path).absolutePath()))
        return false;

    // Keep the entries of other windows, should there ever be any.
    QJsonObject root;
    if (QFile existing(m_path); existing.open(QIODevice::ReadOnly))
        root = QJsonDocument::fromJson(existing.readAll()).object();

    // The label's entry is replaced whole, so keys other than these eight do not survive a save.
    root.insert(label, QJsonObject{
                           {QStringLiteral("x"), state.geometry.x()},
                           {QStringLiteral("y"), state.geometry.y()},
                           {QStringLiteral("width"), state.geometry.width()},
                           {QStringLiteral("height"), state.geometry.height()},
                           {QStringLiteral("maximized"), state.maximized},
                           {QStringLiteral("visible"), state.visible},
                           {QStringLiteral("decorations"), state.decorations},
                           {QStringLiteral("fullscreen"), state.fullscreen},
                       });
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // The write result needs no test of its own: QSaveFile remembers a failed write and commit()
    // then returns false, leaving the previous file in place.
    file.write(QJsonDocument(root).toJson());
    return file.commit();
}

void applyWindowState(QWindow& window, const WindowState& state)
{
    // The flag is the inverse of the saved value: decorations = true clears the frameless hint.
    window.setFlag(Qt::FramelessWindowHint, !state.decorations);
    window.setGeometry(state.geometry);
}

Qt::WindowStates shownStates(const WindowState& state)
{
    // The two flags are independent, so a window saved both maximized and full screen gets both
    // bits.
    Qt::WindowStates states = Qt::WindowNoState;
    if (state.maximized)
        states |= Qt::WindowMaximized;
    if (state.fullscreen)
        states |= Qt::WindowFullScreen;
    return states;
}

} // namespace tolvin::shell
