#pragma once

#include "config/account_config.h"

#include <QCoro/QCoroTask>

#include <functional>

namespace morvik {

// Hands a text to the desktop: there is no share sheet on Linux, so by default
// the text goes to the clipboard, where the user pastes it wherever they like.
using TextShare = std::function<void(const QString &text, const QString &subject)>;
TextShare clipboardTextShare();

// The about screen's "recommend this app": shares the app's share text with the
// subject "推荐 " + app name and writes the behaviour entry "share_app". False
// when the desktop refused the text (logged).
QCoro::Task<bool> presentShareAppSheet(MorvikAccountConfig config, TextShare share = clipboardTextShare());

} // namespace morvik
