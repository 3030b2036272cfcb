/*
 * Turns argv into a list that keeps every argument's position, as null or undecodable entries
 * become null strings instead of being dropped.
 */
#include "launch_arguments.h"

#include <QStringDecoder>

namespace wren::runner {

QStringList launchArguments(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i) {
        if (!argv[i]) {
            arguments.append(QString());
            continue;
        }
        // A new decoder each time, so one argument's error cannot mark the next.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString decoded = decoder(QByteArrayView(argv[i]));
        arguments.append(decoder.hasError() ? QString() : decoded);
    }
    return arguments;
}

} // namespace wren::runner
