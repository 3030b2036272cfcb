#pragma once

#include "utils/ordered_json.h"

#include <QString>

namespace morvik {

// The cloud-drive credential the kit hands between its owner and the app; the
// cloud-drive code gives the fields their meaning.
struct CloudCredential
{
    QString type;
    QString endpoint;
    OrderedJson fields = OrderedJson::object();
};

} // namespace morvik
