#pragma once

#include <QString>

// Who answered a connect.
struct ChipIdentity {
    QString deviceId;
    QString bootloaderVersion;
    QString flashSizeText;
    QString coreName;
    int flashSize = 0;
};
