#pragma once

#include <QObject>

namespace tolvin {

// The desktop's own appearance preferences: a dark colour scheme and reduced motion. Lives on the
// GUI thread. This base is what the interface gets without a desktop: light, full motion, never
// changing. The shell supplies the platform's reader.
class SystemAppearance : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    [[nodiscard]] virtual bool prefersDark() const { return false; }
    [[nodiscard]] virtual bool reducedMotion() const { return false; }
    // False while the desktop has not told its preferences yet (its service is still starting);
    // both change signals follow when it has.
    [[nodiscard]] virtual bool answered() const { return true; }
    // Whether changes of the preferred colour scheme are reported; there is never more than one
    // subscription, however often this is called.
    virtual void followColorScheme(bool follow) { m_following = follow; }
    [[nodiscard]] bool followsColorScheme() const { return m_following; }

Q_SIGNALS:
    void prefersDarkChanged();
    void reducedMotionChanged();

protected:
    bool m_following = false;
};

} // namespace tolvin
