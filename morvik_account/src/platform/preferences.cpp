// Placeholder until the store lands.
#include "preferences.h"
namespace morvik {
class Preferences::Private {};
Preferences::Preferences(QString, QObject *parent) : QObject(parent) {}
Preferences::~Preferences() = default;
}
