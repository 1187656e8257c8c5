#pragma once

#include <QString>

namespace tolvin::devserver {

// Who a request speaks for, from its bearer token.
struct Caller {
    enum class Role { Anonymous, User, Service };

    Role role = Role::Anonymous;
    QString userId;
    QString email;
    QString sessionId;
    qint64 expiresAt = 0; // Unix seconds; 0 when the token never expires
};

} // namespace tolvin::devserver
