#pragma once

#include "localstorage.h"

namespace tolvin {

// Whether this computer has seen the welcome carousel: "1" under "tlv-onboarding-done".
struct WelcomeFlag {
    static inline const QString kKey = QStringLiteral("tlv-onboarding-done");

    // Anything but "1", or storage that cannot be read, means not yet.
    [[nodiscard]] static bool isSet(const LocalStorage& storage) { return storage.value(kKey) == QLatin1String("1"); }
    // A failed write only means the carousel shows again next time.
    static void set(LocalStorage& storage) { storage.setValue(kKey, QStringLiteral("1")); }
};

} // namespace tolvin
