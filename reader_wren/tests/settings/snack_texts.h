#pragma once

#include "ui/host/fake_ui_host.h"

#include <QStringList>

// The texts of the snack bars a page showed, oldest first.
inline QStringList snackTexts(const morvik::FakeUiHost &host)
{
    QStringList texts;
    for (const morvik::SnackBar &bar : host.snackBars) {
        texts.append(bar.text);
    }
    return texts;
}
