#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace tolvin::links {

// A place inside the program: "routines", "setup", "teammate" (value: its id) or "settings"
// (value: the section).
struct Target {
    QString kind;
    QString value;

    friend bool operator==(const Target&, const Target&) = default;
};

// Where an address leads inside the program, if anywhere: the in-app scheme, or a known path on
// the public web site or the web API host, or a relative path.
[[nodiscard]] std::optional<Target> linkTarget(const QString& address, const QUrl& webSite, const QUrl& webApi);
// An address the browser can open: relative paths go to the public web site.
[[nodiscard]] QString absoluteLink(const QString& address, const QUrl& webSite);

} // namespace tolvin::links
